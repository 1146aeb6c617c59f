#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "db/database.hpp"
#include "repository/setting_repo.hpp"
#include "service/audit_log.hpp"
#include "service/order_commands.hpp"
#include "service/tax_setting.hpp"

namespace brivex {

// The restaurant's business day ("Gün"): opened with the counted float,
// closed with the counted drawer and the card terminal's batch, which freezes
// a numbered Z report. Orders, payments, refunds, tips and cash movements
// belong to the period open when they were written (work_period_id).

inline constexpr std::string_view kDayNotOpenText = "gün açık değil";
inline constexpr std::string_view kDayAlreadyOpenText = "gün zaten açık";
inline constexpr std::string_view kAutoOpenedNotice = "Gün açılmadı; ilk satışla 0,00 ₺ kasa ile açıldı";
// Error::code() of the refusals a page reacts to.
inline constexpr std::string_view kDayNotOpenCode = "day_not_open";
inline constexpr std::string_view kOpenOrdersCode = "open_orders";
inline constexpr std::string_view kZTamperedCode = "z_tampered";
// Settings: "0" refuses selling while no day is open (default: the first
// sale opens one); the cash/card difference (kuruş) above which closing
// needs a note (default 5000).
inline constexpr std::string_view kSellWithoutDaySetting = "sell_without_open_day";
inline constexpr std::string_view kDifferenceNoteSetting = "cash_difference_note_threshold";
inline constexpr int64_t kDefaultDifferenceThreshold = 5000;

struct WorkPeriod {
  std::string id;
  Timestamp startedAt;
  std::optional<Timestamp> closedAt;
  std::string startedBy;
  std::string startedByName;
  std::string closedBy;
  std::string closedByName;
  std::string note;
  int64_t openingCash = 0;
  std::optional<int64_t> countedCash;
  std::optional<int64_t> countedCard;
  std::string closeNote;
  bool autoOpened = false;
  std::optional<int64_t> zNumber;          // closed periods
  std::optional<int64_t> cashDifference;   // from the Z
  std::optional<int64_t> cardDifference;
};
nlohmann::ordered_json toJSON(const WorkPeriod& p);

struct CashMovement {
  std::string id;
  std::string workPeriodId;
  std::string kind;  // "in" | "out"
  int64_t amount = 0;
  std::string reason;
  std::string userId;
  std::string userName;
  Timestamp createdAt;
};
nlohmann::ordered_json toJSON(const CashMovement& m);

struct CloseRequest {
  int64_t countedCash = 0;
  int64_t countedCard = 0;
  std::string note;
  bool carryOpenOrders = false;
  // The drawer counted by denomination (value in kuruş, pieces), when it
  // was; its sum must be countedCash. Kept in the Z as "cash_count".
  std::vector<std::pair<int64_t, int64_t>> cashCount;
};

// A frozen Z (or the running X): the figures object as stored, plus the
// record's identity. `figures` carries every amount in kuruş.
struct ZReport {
  std::string id;
  std::string workPeriodId;
  int64_t number = 0;
  nlohmann::ordered_json figures;
  std::string prevHash;
  std::string hash;
  Timestamp createdAt;
};
// The figures with "id", "work_period_id", "hash", "prev_hash" and
// "created_at" beside them.
nlohmann::ordered_json toJSON(const ZReport& z);

// "Z-0007".
std::string zNumberText(int64_t number);
// "−200,00 ₺" (U+2212 for a negative amount), "1.250,00 ₺".
std::string turkishLira(int64_t kurus);

// After-effects, each run only after the outermost commit.
struct WorkPeriodHooks {
  std::function<void(std::string_view type, nlohmann::ordered_json payload)> publish;
  // The small slip of a cash movement (nothing when no receipt printer).
  std::function<void(const CashMovement& m, const Actor& a)> printMovement;
  // The Z just closed (copy = false).
  std::function<void(const ZReport& z, const Actor& a)> printZ;
};

// Opening, closing, the drawer's movements and the X/Z figures. Every change
// runs in one transaction with its audit row; events and prints follow the
// commit. Thread-safe (state lives in the database).
class WorkPeriodService {
 public:
  WorkPeriodService(DB db, std::shared_ptr<SettingRepository> settings, std::shared_ptr<AuditLog> audit,
                    std::shared_ptr<const Clock> clock, std::shared_ptr<const TaxSetting> tax,
                    WorkPeriodHooks hooks = {});

  // "gün zaten açık" (kFailedPrecondition); a negative float is kInvalidInput.
  // Open orders left by a closed day (carried) join the new period.
  [[nodiscard]] Result<WorkPeriod> OpenWorkPeriod(const Actor& a, int64_t openingCash, const std::string& note);
  [[nodiscard]] Result<std::optional<WorkPeriod>> GetCurrentWorkPeriod();
  [[nodiscard]] Result<WorkPeriod> GetWorkPeriod(const std::string& id);
  // Periods started on local dates from..to (inclusive, "YYYY-MM-DD"; empty
  // ends are open), newest first.
  [[nodiscard]] Result<std::vector<WorkPeriod>> ListWorkPeriods(const std::string& from, const std::string& to);

  // Called inside a sale's transaction (an order made, a payment taken):
  // with a day open nothing happens; with none, the sale opens one with a
  // zero float (auto_opened) and the notice text is returned, or, when the
  // setting forbids selling without a day, "gün açık değil"
  // (kFailedPrecondition, code kDayNotOpenCode).
  [[nodiscard]] Result<std::string> EnsureOpenForSale(const Actor& a);

  // kind "in" | "out", amount > 0, a reason; "gün açık değil" with no day.
  [[nodiscard]] Result<CashMovement> AddCashMovement(const Actor& a, const std::string& kind, int64_t amount,
                                                     const std::string& reason);
  [[nodiscard]] Result<std::vector<CashMovement>> ListCashMovements(const std::string& periodId);

  // The open period's running figures; changes nothing.
  [[nodiscard]] Result<nlohmann::ordered_json> GetXReport();
  // Closes the open period and freezes its Z. Refusals: "gün açık değil";
  // "N açık sipariş var: Masa 4, Paket #0012" (code kOpenOrdersCode) unless
  // carryOpenOrders; negative counts (kInvalidInput); a difference beyond the
  // threshold without a note (kInvalidInput).
  [[nodiscard]] Result<ZReport> CloseWorkPeriod(const Actor& a, const CloseRequest& req);
  // The stored Z of a period, after checking the chain up to it: an altered
  // record is "Z kaydı değiştirilmiş: Z-0007" (kFailedPrecondition, code
  // kZTamperedCode).
  [[nodiscard]] Result<ZReport> GetZReport(const std::string& periodId);
  // Every Z record against its hash and its predecessor; also a record
  // missing at the end of the numbering ("Z kaydı silinmiş: Z-0004").
  [[nodiscard]] Status VerifyZChain();

  // Documents.
  [[nodiscard]] Result<std::vector<std::string>> ZReportLines(const std::string& periodId, bool copy);
  [[nodiscard]] Result<std::vector<std::string>> XReportLines();
  [[nodiscard]] Result<std::string> ExportZReportCSV(const std::string& periodId);
  [[nodiscard]] Result<std::string> ExportZReportText(const std::string& periodId);
  // The 42-column slip of a document (Z, X, cash movement).
  static std::vector<std::string> figureLines(const nlohmann::ordered_json& f, bool isZ, bool copy);
  static std::vector<std::string> movementLines(const CashMovement& m);

  // The figures of a period up to `asOf` (its close, or now for X).
  [[nodiscard]] Result<nlohmann::ordered_json> computeFigures(const WorkPeriod& p, const Timestamp& asOf);

 private:
  Result<std::optional<WorkPeriod>> openPeriod();
  Result<WorkPeriod> insertPeriod(const Actor& a, int64_t openingCash, const std::string& note, bool autoOpened);
  Result<std::vector<std::pair<std::string, int64_t>>> openOrders(std::vector<std::string>* ids);
  Result<std::vector<ZReport>> allZ();
  int64_t differenceThreshold();
  void afterCommit(std::function<void()> fn);
  void publish(std::string_view type, nlohmann::ordered_json payload);
  Status record(const Actor& a, std::string subject, std::string action, nlohmann::ordered_json details);

  DB db_;
  std::shared_ptr<SettingRepository> settings_;
  std::shared_ptr<AuditLog> audit_;
  std::shared_ptr<const Clock> clock_;
  std::shared_ptr<const TaxSetting> tax_;
  WorkPeriodHooks hooks_;
};

}  // namespace brivex
