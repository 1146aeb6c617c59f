#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "db/database.hpp"
#include "domain/order.hpp"
#include "repository/order_repo.hpp"
#include "repository/setting_repo.hpp"
#include "service/audit_log.hpp"
#include "service/auth_service.hpp"
#include "service/order_commands.hpp"
#include "service/order_service.hpp"

namespace brivex {

// What ApplyDiscount gives: scope "order" or "item" (itemId), kind
// "percent" (value in tenths: 125 = 12,5 %) or "amount" (kuruş), a reason.
struct DiscountRequest {
  std::string scope;
  std::string itemId;
  std::string kind;
  int64_t value = 0;
  std::string reason;
};
// {scope, item_id?, kind, value, reason}; a field of the wrong type is
// "geçersiz indirim".
[[nodiscard]] Result<DiscountRequest> discountRequestFromJSON(const nlohmann::json& j);

// How much of an order (discounts and ikram together, against what it would
// cost without them) each role gives alone, in tenths of a percent; nullopt
// is no limit. A waiter gives nothing alone.
struct DiscountLimits {
  int64_t cashier = 200;
  std::optional<int64_t> admin;
};
nlohmann::ordered_json toJSON(const DiscountLimits& l);
[[nodiscard]] Result<DiscountLimits> discountLimitsFromJSON(const nlohmann::json& j);

inline constexpr std::string_view kDiscountTooLargeText = "indirim ödenecek tutarı aşıyor";
inline const std::vector<std::string> kDefaultDiscountReasons = {"Öğrenci", "Personel", "Müdavim", "Yuvarlama"};

// "12,5" for 125 tenths, "20" for 200.
std::string percentText(int64_t tenths);

// Discounts and ikram, both doors' one path: inside one transaction the rule
// (the role's limit, else a manager's PIN), the change, the new spread of
// every discount over the lines and the audit row; "order.updated" leaves
// after the commit. Errors: a closed order or line (kFailedPrecondition,
// 409), "indirim ödenecek tutarı aşıyor" (invalid input: more than the line
// or the order still charges, or the order below what was paid), "indirim
// yetkiniz yok: en fazla %20" (kPermissionDenied with kManagerApprovalCode:
// over the role's limit), "Yönetici onayı gerekli" / "Geçersiz yönetici
// PIN'i" as for voids. Thread-safe as the services are.
class DiscountCommands {
 public:
  using Publish = std::function<void(std::string_view type, nlohmann::ordered_json payload)>;
  DiscountCommands(DB db, std::shared_ptr<OrderService> orders, std::shared_ptr<OrderRepository> repo,
                   std::shared_ptr<AuthService> auth, std::shared_ptr<AuditLog> audit,
                   std::shared_ptr<SettingRepository> settings, Publish publish);

  [[nodiscard]] Result<Order> ApplyDiscount(const Actor& a, const std::string& orderId, const DiscountRequest& req,
                                            const std::string& approverPin = "");
  // A discount already partly on paid lines stays. Admin and cashier remove
  // any; others their own, or with a manager's PIN.
  [[nodiscard]] Result<Order> RemoveDiscount(const Actor& a, const std::string& orderId, const std::string& discountId,
                                             const std::string& approverPin = "");
  // `quantity` units of the line become ikram: split off into a line of
  // their own (the whole line when all), charged 0, list price kept.
  [[nodiscard]] Result<Order> MarkItemComplimentary(const Actor& a, const std::string& itemId, int64_t quantity,
                                                    const std::string& reason, const std::string& approverPin = "");

  // The reasons offered ("Öğrenci", "Personel", "Müdavim", "Yuvarlama" until
  // changed); any other text may still be typed.
  [[nodiscard]] Result<std::vector<std::string>> GetDiscountReasons();
  // Cleaned, blanks and repeats dropped; audited as a settings change.
  [[nodiscard]] Result<std::vector<std::string>> SetDiscountReasons(const AuditActor& who,
                                                                    const std::vector<std::string>& reasons);
  [[nodiscard]] Result<DiscountLimits> GetDiscountLimits();
  // Limits between 0 and 1000 tenths; audited.
  [[nodiscard]] Result<DiscountLimits> SetDiscountLimits(const AuditActor& who, const DiscountLimits& limits);

 private:
  struct ApproverUser {
    std::string id, name, role;
  };
  Result<std::optional<ApproverUser>> verifyApprover(const std::string& pin, const Actor& a);
  // Whether `given` of `base` is within the actor's limit, else within the
  // approver's; sets *used to the approver whose PIN let it through.
  Status checkLimit(const Actor& a, int64_t given, int64_t base, const Result<std::optional<ApproverUser>>& approver,
                    std::optional<ApproverUser>* used);
  void record(const Actor& a, const std::optional<ApproverUser>& used, const Order& o, std::string action,
              nlohmann::ordered_json details, Status& st);

  DB db_;
  std::shared_ptr<OrderService> orders_;
  std::shared_ptr<OrderRepository> repo_;
  std::shared_ptr<AuthService> auth_;
  std::shared_ptr<AuditLog> audit_;
  std::shared_ptr<SettingRepository> settings_;
  Publish publish_;
};

}  // namespace brivex
