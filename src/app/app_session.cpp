// The desk's login session, its role checks, the staff operations, session
// settings and the audit trail's operations and writers.
#include <fmt/format.h>

#include "app/app.hpp"
#include "app/bridge_dispatcher.hpp"
#include "core/log.hpp"
#include "domain/json.hpp"
#include "repository/category_repo.hpp"
#include "repository/menuitem_repo.hpp"

namespace brivex {

namespace {

using ojson = nlohmann::ordered_json;

// These keys name the session settings in the setting store: GetSessionSettings reads them, and
// SetSessionSettings writes them and audits their old values.
constexpr const char* kIdleMinutes = "auto_logout_idle_minutes";
constexpr const char* kLogoutAfterPayment = "auto_logout_after_payment";
constexpr const char* kWaitersTakePayments = "waiters_take_payments";
// This bound holds on both paths: on read, a stored value above it is ignored and the default of 5
// is used; on write, a value above it is refused.
constexpr int64_t kMaxIdleMinutes = 240;

// Gives the page the list of capability names the role holds under the current policy, in the
// order perm::capabilityNames returns them.
ojson capabilitiesJSON(const std::string& role, const perm::Policy& policy) {
  ojson out = ojson::array();
  for (const auto& c : perm::capabilityNames(role, policy)) out.push_back(c);
  return out;
}

// Text of one argument of a call, or "" when absent or of another type.
std::string argText(const nlohmann::json& args, size_t i) {
  return i < args.size() && args[i].is_string() ? args[i].get<std::string>() : std::string();
}


}  // namespace

// ---- session ----

AuditActor App::deskActor() const { return desk->auditActor(); }

// The dispatcher runs this before every call. The desk's user must hold the operation's registered
// right. UpdateOrderItemStatus also needs the role to be allowed the requested line status, which
// is read from the raw second argument (index 1) before the handler decodes it.
Status App::authorizeBridge(std::string_view op, std::optional<perm::Capability> need, const nlohmann::json& args) {
  if (!need) {
    // A new operation nobody put in the table: only an admin may use it.
    logf("Yetki tablosunda olmayan işlem: {}", op);
    need = perm::Capability::kSettings;
  }
  if (auto st = desk->authorize(*need); !st) return st;
  if (op == "UpdateOrderItemStatus") {
    auto s = desk->current();
    // If the session ended between the two checks, current() is empty and the call is denied.
    if (!s || !perm::allowsLineStatus(s->role, argText(args, 1), desk->policy())) {
      return std::unexpected(perm::deniedError());
    }
  }
  return {};
}

// ---- bridge operations ----

void App::registerSessionOps(BridgeDispatcher& d) {
  // Login is kPublic, so authorize skips the user lookup; on success DeskSession::Login has
  // already stored the user, and later calls are judged against that role.
  d.add("Login", perm::Capability::kPublic, [this](std::string pin) -> Result<BridgeJSON> {
    auto r = desk->Login(pin);
    if (!r) return std::unexpected(r.error());
    BridgeJSON j;
    j["user"] = toJSON(r->user);
    j["tokens"] = toJSON(r->tokens);
    j["capabilities"] = capabilitiesJSON(r->user.role, desk->policy());
    return j;
  });
  // Needs a live session, so authorize rejects it when nobody is logged in or the session has
  // expired.
  d.add("Logout", perm::Capability::kSession, [this] { desk->Logout(); });
  d.add("GetSession", perm::Capability::kSession, [this]() -> Result<BridgeJSON> {
    auto user = desk->activeUser();
    if (!user) return std::unexpected(user.error());
    BridgeJSON j;
    j["user"] = toJSON(*user);
    j["capabilities"] = capabilitiesJSON(user->role, desk->policy());
    return j;
  });
  // Checks a token handed out at login rather than the desk session, then returns the user named
  // in that token's claims.
  d.add("GetCurrentUser", perm::Capability::kSession, [this](std::string token) -> Result<User> {
    auto claims = auth->Authenticate(token);
    if (!claims) return std::unexpected(claims.error());
    return auth->ActiveUser(claims->userId);
  });
  d.add("GetAllUsers", perm::Capability::kSettings, [this] { return auth->GetAllUsers(); });
  d.add("CreateUser", perm::Capability::kSettings, [this](std::string name, std::string pin, std::string role) {
    // deskActor is read at call time, so the audit trail names the admin logged in when the change
    // was made.
    return auth->CreateUser(name, pin, role, deskActor());
  });
  d.add("UpdateUser", perm::Capability::kSettings, [this](std::string id, std::string name, std::string pin, std::string role) {
    return auth->UpdateUser(id, name, pin, role, deskActor());
  });
  d.add("DeleteUser", perm::Capability::kSettings, [this](std::string id) { return auth->DeleteUser(id, deskActor()); });

  // Public so the page can apply its idle and logout rules before anyone logs in; a missing or
  // empty stored value falls back to its default.
  d.add("GetSessionSettings", perm::Capability::kPublic, [this]() -> BridgeJSON {
    auto read = [this](const char* key, const std::string& fallback) {
      auto v = settingRepo->Get(key);
      return v && !v->empty() ? *v : fallback;
    };
    int64_t idle = 5;
    // The stored value is used only when scanLeadingInt yields a number in 0..kMaxIdleMinutes; a
    // stored 300 is out of range, so the answer stays 5.
    if (auto n = scanLeadingInt(read(kIdleMinutes, "5")); n && *n >= 0 && *n <= kMaxIdleMinutes) idle = *n;
    BridgeJSON j;
    j["idle_minutes"] = idle;
    // Only the exact text "1" counts as on; any other stored text reads as off.
    j["logout_after_payment"] = read(kLogoutAfterPayment, "0") == "1";
    // Taken from the desk's in-memory policy, not the store, so it shows what SetSessionSettings
    // last applied in this run.
    j["waiters_take_payments"] = desk->policy().waitersTakePayments;
    return j;
  });
  // The range is checked before the transaction, so an invalid value writes nothing.
  d.add("SetSessionSettings", perm::Capability::kSettings, [this](int64_t idleMinutes, bool logoutAfterPayment, bool waitersPay) -> Status {
    if (idleMinutes < 0 || idleMinutes > kMaxIdleMinutes) {
      return invalid(fmt::format("boşta kalma süresi 0-{} dakika olmalı", kMaxIdleMinutes));
    }
    // The three writes and the audit entry run in one transaction; the lambda returns the first
    // failing step's status, and that becomes st.
    auto st = db->Transaction([&]() -> Status {
      // Old values are read raw (empty when unset) before any write, so the audit entry's before
      // and after pair shows exactly what changed.
      ojson before;
      auto read = [this](const char* key) {
        auto v = settingRepo->Get(key);
        return v ? *v : std::string();
      };
      before["idle_minutes"] = read(kIdleMinutes);
      before["logout_after_payment"] = read(kLogoutAfterPayment);
      before["waiters_take_payments"] = read(kWaitersTakePayments);
      if (auto s = settingRepo->Set(kIdleMinutes, std::to_string(idleMinutes), "security"); !s) return s;
      if (auto s = settingRepo->Set(kLogoutAfterPayment, logoutAfterPayment ? "1" : "0", "security"); !s) return s;
      if (auto s = settingRepo->Set(kWaitersTakePayments, waitersPay ? "1" : "0", "security"); !s) return s;
      AuditEntry e;
      e.kind = "settings";
      e.subjectId = "session";
      e.action = "settings.session_changed";
      e.details["before"] = before;
      e.details["after"] = {{"idle_minutes", std::to_string(idleMinutes)},
                            {"logout_after_payment", logoutAfterPayment ? "1" : "0"},
                            {"waiters_take_payments", waitersPay ? "1" : "0"}};
      e.actor = deskActor();
      return audit->Record(e);
    });
    // The in-memory policy changes only after the transaction succeeds, so a failed save leaves
    // permissions as they were.
    if (st) desk->setWaitersTakePayments(waitersPay);
    return st;
  });

  d.add("GetAuditLog", perm::Capability::kAudit, [this](std::string from, std::string to, std::string userId,
                              std::string kind) -> Result<BridgeJSON> {
    // The four filter texts go to AuditLog::List unchanged.
    auto rows = audit->List(AuditQuery{from, to, userId, kind});
    if (!rows) return std::unexpected(rows.error());
    BridgeJSON out = BridgeJSON::array();
    for (const auto& r : *rows) out.push_back(toJSON(r));
    return out;
  });
  // Uses the same query as GetAuditLog; the dispatcher encodes the result like any other
  // operation's.
  d.add("ExportAuditCSV", perm::Capability::kAudit, [this](std::string from, std::string to, std::string userId, std::string kind) {
    return audit->ExportCSV(AuditQuery{from, to, userId, kind});
  });
}

}  // namespace brivex
