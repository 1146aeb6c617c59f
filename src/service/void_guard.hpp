#pragma once

#include <optional>
#include <string>

#include "core/error.hpp"
#include "db/database.hpp"
#include "service/audit_log.hpp"
#include "service/auth_service.hpp"

namespace brivex {

inline constexpr std::string_view kManagerApprovalText = "Yönetici onayı gerekli";

// Who may void what, on both doors. Admin and cashier void anything. A
// waiter voids alone only its own lines that were never sent (and an order
// holding nothing else); anything sent needs a manager's PIN on the spot,
// and the approving user is returned for the audit row. Thread-safe.
class VoidGuard {
 public:
  VoidGuard(DB db, std::shared_ptr<AuthService> auth) : db_(std::move(db)), auth_(std::move(auth)) {}

  // nullopt: the actor may do it alone; an Approver: allowed on that
  // manager's word. Errors: "Yönetici onayı gerekli" (kPermissionDenied, no
  // or not a manager's PIN given), the PIN errors of AuthService::VerifyPIN
  // (throttled like a login), "bu işlem için yetkiniz yok" (a role that
  // cancels nothing). An unknown line or order passes: the cancel itself
  // then reports it.
  [[nodiscard]] Result<std::optional<Approver>> CheckLineCancel(const AuditActor& actor, const std::string& itemId,
                                                               const std::string& approverPin,
                                                               const LoginContext& ctx);
  [[nodiscard]] Result<std::optional<Approver>> CheckOrderCancel(const AuditActor& actor, const std::string& orderId,
                                                                const std::string& approverPin,
                                                                const LoginContext& ctx);

 private:
  Result<std::optional<Approver>> approve(const std::string& approverPin, const LoginContext& ctx);

  DB db_;
  std::shared_ptr<AuthService> auth_;
};

}  // namespace brivex
