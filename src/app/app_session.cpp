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

constexpr const char* kIdleMinutes = "auto_logout_idle_minutes";
constexpr const char* kLogoutAfterPayment = "auto_logout_after_payment";
constexpr const char* kWaitersTakePayments = "waiters_take_payments";
constexpr int64_t kMaxIdleMinutes = 240;

Error unauthenticated(std::string text) { return Error(ErrorKind::kUnauthenticated, std::move(text)); }

ojson capabilitiesJSON(const std::string& role, const perm::Policy& policy) {
  ojson out = ojson::array();
  for (const auto& c : perm::capabilityNames(role, policy)) out.push_back(c);
  return out;
}

// Text of one argument of a call, or "" when absent or of another type.
std::string argText(const nlohmann::json& args, size_t i) {
  return i < args.size() && args[i].is_string() ? args[i].get<std::string>() : std::string();
}

ojson toOrdered(const nlohmann::json& j) { return ojson::parse(j.dump()); }

}  // namespace

// ---- session ----

Result<LoginResult> App::Login(const std::string& pin) {
  auto r = auth->LoginWithPIN(pin, LoginContext{"desktop", ""});
  if (!r) return r;
  std::lock_guard lock(sessionMu_);
  session_ = DeskSession{r->user.id, r->user.name, r->user.role, auth->credentialVersion(r->user)};
  return r;
}

void App::Logout() {
  std::optional<DeskSession> was;
  {
    std::lock_guard lock(sessionMu_);
    was.swap(session_);
  }
  if (!was || !audit) return;
  AuditEntry e;
  e.kind = "user";
  e.subjectId = was->userId;
  e.action = "user.logout";
  e.actor = AuditActor{was->userId, was->name, was->role, "desktop", ""};
  if (auto st = audit->Record(e); !st) logf("Denetim kaydı yazılamadı: {}", st.error().message());
}

std::optional<App::DeskSession> App::currentSession() const {
  std::lock_guard lock(sessionMu_);
  return session_;
}

AuditActor App::deskActor() const {
  auto s = currentSession();
  if (!s) return AuditActor{"", "", "", "desktop", ""};
  return AuditActor{s->userId, s->name, s->role, "desktop", ""};
}

perm::Policy App::policy() const { return perm::Policy{.waitersTakePayments = waitersTakePayments_.load()}; }

Status App::authorizeBridge(std::string_view op, const nlohmann::json& args) {
  auto need = perm::forBridgeOp(op);
  if (!need) {
    // A new operation nobody put in the table: only an admin may use it.
    logf("Yetki tablosunda olmayan işlem: {}", op);
    need = perm::Capability::kSettings;
  }
  if (*need == perm::Capability::kPublic) return {};
  auto s = currentSession();
  if (!s) return fail(unauthenticated("oturum açılmamış"));
  // Deleted, deactivated or given another PIN or role since logging in:
  // the session ends here, as the user's tokens do.
  auto user = auth->ActiveUser(s->userId);
  if (!user || auth->credentialVersion(*user) != s->version) {
    std::lock_guard lock(sessionMu_);
    if (session_ && session_->userId == s->userId) session_.reset();
    return fail(unauthenticated(std::string(kSessionExpiredText)));
  }
  if (auto st = perm::check(user->role, *need, policy()); !st) return st;
  if (op == "UpdateOrderItemStatus" && !perm::allowsLineStatus(user->role, argText(args, 1), policy())) {
    return std::unexpected(perm::deniedError());
  }
  return {};
}

// ---- bridge operations ----

void App::registerSessionOps(BridgeDispatcher& d) {
  d.add("Login", [this](std::string pin) -> Result<BridgeJSON> {
    auto r = Login(pin);
    if (!r) return std::unexpected(r.error());
    BridgeJSON j;
    j["user"] = toJSON(r->user);
    j["tokens"] = toJSON(r->tokens);
    j["capabilities"] = capabilitiesJSON(r->user.role, policy());
    return j;
  });
  d.add("Logout", [this] { Logout(); });
  d.add("GetSession", [this]() -> Result<BridgeJSON> {
    auto s = currentSession();
    if (!s) return fail(unauthenticated("oturum açılmamış"));
    auto user = auth->ActiveUser(s->userId);
    if (!user) return std::unexpected(user.error());
    BridgeJSON j;
    j["user"] = toJSON(*user);
    j["capabilities"] = capabilitiesJSON(user->role, policy());
    return j;
  });
  d.add("GetCurrentUser", [this](std::string token) -> Result<User> {
    auto claims = auth->Authenticate(token);
    if (!claims) return std::unexpected(claims.error());
    return userRepo->GetByID(claims->userId);
  });
  d.add("GetAllUsers", [this] { return userRepo->GetAll(); });
  d.add("CreateUser", [this](std::string name, std::string pin, std::string role) {
    return auth->CreateUser(name, pin, role, deskActor());
  });
  d.add("UpdateUser", [this](std::string id, std::string name, std::string pin, std::string role) {
    return auth->UpdateUser(id, name, pin, role, deskActor());
  });
  d.add("DeleteUser", [this](std::string id) { return auth->DeleteUser(id, deskActor()); });

  d.add("GetSessionSettings", [this]() -> BridgeJSON {
    auto read = [this](const char* key, const std::string& fallback) {
      auto v = settingRepo->Get(key);
      return v && !v->empty() ? *v : fallback;
    };
    int64_t idle = 5;
    if (auto n = scanLeadingInt(read(kIdleMinutes, "5")); n && *n >= 0 && *n <= kMaxIdleMinutes) idle = *n;
    BridgeJSON j;
    j["idle_minutes"] = idle;
    j["logout_after_payment"] = read(kLogoutAfterPayment, "0") == "1";
    j["waiters_take_payments"] = waitersTakePayments_.load();
    return j;
  });
  d.add("SetSessionSettings", [this](int64_t idleMinutes, bool logoutAfterPayment, bool waitersPay) -> Status {
    if (idleMinutes < 0 || idleMinutes > kMaxIdleMinutes) {
      return invalid(fmt::format("boşta kalma süresi 0-{} dakika olmalı", kMaxIdleMinutes));
    }
    auto st = db->Transaction([&]() -> Status {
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
    if (st) waitersTakePayments_.store(waitersPay);
    return st;
  });

  d.add("GetAuditLog", [this](std::string from, std::string to, std::string userId,
                              std::string kind) -> Result<BridgeJSON> {
    auto rows = audit->List(AuditQuery{from, to, userId, kind});
    if (!rows) return std::unexpected(rows.error());
    BridgeJSON out = BridgeJSON::array();
    for (const auto& r : *rows) out.push_back(toJSON(r));
    return out;
  });
  d.add("ExportAuditCSV", [this](std::string from, std::string to, std::string userId, std::string kind) {
    return audit->ExportCSV(AuditQuery{from, to, userId, kind});
  });
}

// ---- audit around settings changes ----

void App::registerAuditDecorators(BridgeDispatcher& d) {
  // capture: the state before the call (read inside the transaction);
  // describe: the row for the result, or nullopt when nothing changed.
  using Capture = std::function<ojson(const nlohmann::json& args)>;
  using Describe =
      std::function<std::optional<AuditEntry>(const nlohmann::json& args, const ojson& before, const BridgeJSON& result)>;
  auto audited = [this, &d](const char* op, Capture capture, Describe describe) {
    d.decorate(op, [this, capture, describe](BridgeDispatcher::Handler inner) -> BridgeDispatcher::Handler {
      return [this, inner, capture, describe](const nlohmann::json& args) -> Result<BridgeJSON> {
        Result<BridgeJSON> out = BridgeJSON(nullptr);
        auto st = db->Transaction([&]() -> Status {
          ojson before = capture ? capture(args) : ojson();
          out = inner(args);
          if (!out) return std::unexpected(out.error());
          auto entry = describe(args, before, *out);
          if (!entry) return {};
          entry->actor = deskActor();
          return audit->Record(*entry);
        });
        if (!st) return std::unexpected(st.error());
        return out;
      };
    });
  };
  auto entry = [](const char* kind, std::string subject, const char* action, ojson details) {
    AuditEntry e;
    e.kind = kind;
    e.subjectId = std::move(subject);
    e.action = action;
    e.details = std::move(details);
    return std::optional<AuditEntry>(std::move(e));
  };

  // Cancels: a waiter's void of anything sent needs a manager's PIN, given
  // as an optional trailing argument; the row names the approver.
  for (const char* op : {"CancelOrderItem", "CancelOrder"}) {
    const auto arity = d.arity(op);
    const bool line = op == std::string_view("CancelOrderItem");
    d.decorate(op, [this, arity, line](BridgeDispatcher::Handler inner) -> BridgeDispatcher::Handler {
      return [this, arity, line, inner](const nlohmann::json& given) -> Result<BridgeJSON> {
        nlohmann::json args = given;
        std::string approverPin;
        if (arity && args.is_array() && args.size() == *arity + 1 && args.back().is_string()) {
          approverPin = args.back().get<std::string>();
          args.erase(args.size() - 1);
        }
        const AuditActor actor = deskActor();
        const std::string target = argText(args, 0);
        const LoginContext ctx{"desktop", ""};
        auto approver = line ? voids->CheckLineCancel(actor, target, approverPin, ctx)
                             : voids->CheckOrderCancel(actor, target, approverPin, ctx);
        if (!approver) return std::unexpected(approver.error());
        Result<BridgeJSON> out = BridgeJSON(nullptr);
        auto st = db->Transaction([&]() -> Status {
          out = inner(args);
          if (!out) return std::unexpected(out.error());
          AuditEntry e;
          e.kind = "order";
          e.actor = actor;
          e.approver = *approver;
          if (line) {
            e.action = "order.item_cancelled";
            e.details["item_id"] = target;
            if (out->is_object()) {
              e.subjectId = out->value("id", "");
              for (const auto& item : out->value("items", BridgeJSON::array())) {
                if (item.value("id", "") == target) {
                  e.details["name"] = item.value("name", "");
                  e.details["quantity"] = item.value("quantity", 0);
                  e.details["total"] = item.value("total_price", 0);
                }
              }
            }
          } else {
            e.action = "order.cancelled";
            e.subjectId = target;
            e.details["reason"] = argText(args, 1);
          }
          return audit->Record(e);
        });
        if (!st) return std::unexpected(st.error());
        return out;
      };
    });
  }

  // Settings
  audited("UpdateBusinessInfo", [this](const nlohmann::json&) { return toJSON(GetBusinessInfo()); },
          [entry](const nlohmann::json&, const ojson& before, const BridgeJSON& r) {
            return entry("settings", "business", "settings.business_changed", {{"before", before}, {"after", r}});
          });
  audited("SetPriceIncludesTax", [this](const nlohmann::json&) { return ojson(receipt->GetPriceIncludesTax()); },
          [entry](const nlohmann::json& a, const ojson& before, const BridgeJSON&) {
            return entry("settings", "price_includes_tax", "settings.changed",
                         {{"key", "price_includes_tax"}, {"before", before}, {"after", a.empty() ? ojson() : toOrdered(a[0])}});
          });
  audited("ConfigurePrinterStation",
          [this](const nlohmann::json& a) { return toJSON(printer->GetStationConfig(argText(a, 0))); },
          [entry](const nlohmann::json& a, const ojson& before, const BridgeJSON&) {
            return entry("settings", argText(a, 0), "settings.printer_changed",
                         {{"before", before}, {"after", toOrdered(a)}});
          });
  for (const char* op : {"SetPrinterCharMode", "SetGdiFontScale", "SetGdiBold", "SetWaiterPort"}) {
    audited(op, nullptr, [entry, op](const nlohmann::json& a, const ojson&, const BridgeJSON&) {
      return entry("settings", op, "settings.changed", {{"key", op}, {"after", a.empty() ? ojson() : toOrdered(a[0])}});
    });
  }
  audited("SetStationCharMode", nullptr, [entry](const nlohmann::json& a, const ojson&, const BridgeJSON&) {
    return entry("settings", argText(a, 0), "settings.changed",
                 {{"key", "station_char_mode"}, {"after", argText(a, 1)}});
  });
  // The cloud key is a secret: only whether it changed is recorded.
  audited("SetFirebaseConfig", [this](const nlohmann::json&) { return toOrdered(nlohmann::json(GetFirebaseConfig())); },
          [entry](const nlohmann::json& a, const ojson& before, const BridgeJSON&) {
            return entry("settings", "firebase", "settings.cloud_changed",
                         {{"before", {{"project_id", before.value("project_id", "")}}},
                          {"after", {{"project_id", argText(a, 0)}}},
                          {"key_changed", before.value("api_key", "") != argText(a, 1)}});
          });
}

}  // namespace brivex
