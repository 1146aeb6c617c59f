#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "service/audit_log.hpp"
#include "service/auth_service.hpp"
#include "service/order_commands.hpp"
#include "service/permissions.hpp"

namespace brivex {

// The user logged in at this desk and what they may do. The bridge learns
// the user at Login and forgets them at Logout (the page logs out on idle
// and after payments); every desk action is taken in their name, whatever
// ids the page sends along. Thread-safe.
class DeskSession {
 public:
  struct User {
    std::string userId;
    std::string name;
    std::string role;
    std::string version;  // credential version at login
    std::string family;   // the login, ended at Logout
  };

  DeskSession(std::shared_ptr<AuthService> auth, std::shared_ptr<AuditLog> audit);

  // Logs in at the desk (throttled per terminal) and remembers the user.
  [[nodiscard]] Result<LoginResult> Login(const std::string& pin);
  // Forgets the user and journals "user.logout".
  void Logout();
  std::optional<User> current() const;
  // The desk user as the audit trail names them.
  AuditActor auditActor() const;
  // The desk user as the order commands see them.
  Actor actor() const;

  // The restaurant's switches that widen roles ("Garsonlar ödeme alabilir").
  perm::Policy policy() const;
  void setWaitersTakePayments(bool on) { waitersTakePayments_.store(on); }

  // OK when the desk user's role holds `need`: "oturum açılmamış" (no
  // login), "oturum süresi doldu" (user deleted or credentials changed since
  // login; the session ends) — both kUnauthenticated — or "bu işlem için
  // yetkiniz yok" (kPermissionDenied). kPublic passes without a login.
  [[nodiscard]] Status authorize(perm::Capability need) const;
  // The user as stored now, for "who am I" (fails like authorize without
  // the role check).
  [[nodiscard]] Result<brivex::User> activeUser() const;

 private:
  std::shared_ptr<AuthService> auth_;
  std::shared_ptr<AuditLog> audit_;
  mutable std::mutex mu_;
  mutable std::optional<User> user_;
  std::atomic<bool> waitersTakePayments_{true};
};

}  // namespace brivex
