/*
 * Keeps the desktop's single logged-in user behind a mutex and derives audit actors and permission
 * checks from it. Login stores the user together with its credential version and token family.
 * activeUser re-reads the user on every check and clears the session once the user is gone,
 * inactive or has a changed credential version, so authorize judges against current data. Logout
 * takes the user out under the lock, then ends that login's tokens and audits outside it. The
 * waiters-take-payments flag is an atomic, read fresh into each policy.
 */
#include "app/desk_session.hpp"

#include "core/log.hpp"

namespace brivex {

namespace {

Error unauthenticated(std::string text) { return Error(ErrorKind::kUnauthenticated, std::move(text)); }

}  // namespace

DeskSession::DeskSession(std::shared_ptr<AuthService> auth, std::shared_ptr<AuditLog> audit)
    : auth_(std::move(auth)), audit_(std::move(audit)) {}

Result<LoginResult> DeskSession::Login(const std::string& pin) {
  auto r = auth_->LoginWithPIN(pin, LoginContext{"desktop", ""});
  if (!r) return r;
  std::lock_guard lock(mu_);
  // activeUser later compares against the credential version taken here, and Logout uses the token
  // family to end exactly these tokens.
  user_ = User{r->user.id, r->user.name, r->user.role, auth_->credentialVersion(r->user), r->tokens.family};
  return r;
}

void DeskSession::Logout() {
  std::optional<User> was;
  {
    std::lock_guard lock(mu_);
    // Swapping under the lock means only one of two concurrent Logouts sees the user, and the
    // slower token and audit work runs unlocked.
    was.swap(user_);
  }
  if (!was) return;
  // The tokens handed to the page at login die with the session.
  auth_->EndLogin(was->userId, was->family, kLoggedOutReason);
  if (!audit_) return;
  AuditEntry e;
  e.kind = "user";
  e.subjectId = was->userId;
  e.action = "user.logout";
  e.actor = AuditActor{was->userId, was->name, was->role, "desktop", ""};
  (void)audit_->RecordOrReport(e);
}

std::optional<DeskSession::User> DeskSession::current() const {
  std::lock_guard lock(mu_);
  return user_;
}

AuditActor DeskSession::auditActor() const {
  auto s = current();
  // With no session, the actor is blank except for its terminal.
  if (!s) return AuditActor{"", "", "", "desktop", ""};
  return AuditActor{s->userId, s->name, s->role, "desktop", ""};
}

Actor DeskSession::actor() const {
  const AuditActor who = auditActor();
  Actor a;
  a.userId = who.userId;
  a.role = who.role;
  a.terminal = "desktop";
  a.name = who.userName;
  return a;
}

perm::Policy DeskSession::policy() const { return perm::Policy{.waitersTakePayments = waitersTakePayments_.load()}; }

Result<brivex::User> DeskSession::activeUser() const {
  auto s = current();
  if (!s) return std::unexpected(unauthenticated("oturum açılmamış"));
  // Deleted, deactivated or given another PIN or role since logging in:
  // the session ends here, as the user's tokens do.
  auto user = auth_->ActiveUser(s->userId);
  if (!user || auth_->credentialVersion(*user) != s->version) {
    std::lock_guard lock(mu_);
    // The session is cleared only if the stored user is still the one checked, so a login made in
    // the meantime is kept.
    if (user_ && user_->userId == s->userId) user_.reset();
    return std::unexpected(unauthenticated(std::string(kSessionExpiredText)));
  }
  return user;
}

Status DeskSession::authorize(perm::Capability need) const {
  // Public operations skip the user lookup entirely and work with no session.
  if (need == perm::Capability::kPublic) return {};
  auto user = activeUser();
  if (!user) return std::unexpected(user.error());
  return perm::check(user->role, need, policy());
}

}  // namespace brivex
