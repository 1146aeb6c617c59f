#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "config/config.hpp"
#include "core/clock.hpp"
#include "core/error.hpp"
#include "db/database.hpp"
#include "domain/user.hpp"
#include "repository/setting_repo.hpp"
#include "repository/user_repo.hpp"
#include "service/audit_log.hpp"
#include "service/login_throttle.hpp"

namespace brivex {

inline constexpr std::string_view kAccessToken = "access";
inline constexpr std::string_view kRefreshToken = "refresh";

// Token payload: our claims, then the registered ones (left out of the JSON
// when empty), in this order.
struct Claims {
  std::string userId;
  std::string name;
  std::string role;
  std::string tokenType;  // "access" or "refresh"
  std::string version;    // the user's credential version when issued
  std::string family;     // the login both tokens belong to ("fam")
  std::string issuer;
  std::string subject;
  std::vector<std::string> audience;
  std::optional<int64_t> expiresAt;  // Unix seconds
  std::optional<int64_t> notBefore;
  std::optional<int64_t> issuedAt;
  std::string id;
};
nlohmann::ordered_json toJSON(const Claims& c);

struct TokenPair {
  std::string accessToken;
  std::string refreshToken;
  int64_t expiresAt = 0;  // the access token's exp, Unix seconds
  std::string family;      // the login (not part of the JSON form)
};
nlohmann::ordered_json toJSON(const TokenPair& p);

struct LoginResult {
  User user;
  TokenPair tokens;
};

// Where a login attempt comes from: the throttle counts per terminal and
// address, the audit trail records both.
struct LoginContext {
  std::string terminal = "desktop";
  std::string address;
};

// The PIN rule everywhere (creation, change, login): 4 to 6 digits.
bool isValidPin(std::string_view pin);
inline constexpr std::string_view kPinRuleText = "PIN 4-6 haneli olmalı ve yalnızca rakam içermeli";
inline constexpr std::string_view kSessionExpiredText = "oturum süresi doldu";

// The desk's alert when wrong PINs pour in from everywhere at once.
inline constexpr std::string_view kPinFloodCode = "pin_flood";
inline constexpr std::string_view kPinFloodText = "Çok sayıda hatalı PIN denemesi";

// Sessions that must end now: every one of the user's (family empty) or one
// login's. `reason` is the Turkish text the device shows.
struct SessionEnd {
  std::string userId;
  std::string family;
  std::string reason;
};
inline constexpr std::string_view kUserChangedReason = "Kullanıcı bilgileri değişti, yeniden giriş yapın";
inline constexpr std::string_view kUserDeletedReason = "Kullanıcı silindi";
inline constexpr std::string_view kLoggedOutReason = "Oturum kapatıldı";
inline constexpr std::string_view kTokenReuseReason = "Oturum başka bir cihazda kullanıldı, yeniden giriş yapın";

// The initial PINs of the three default users: installation values, four
// to six digits each, all different. BRIVEX_ADMIN_PIN, BRIVEX_WAITER_PIN and
// BRIVEX_KITCHEN_PIN replace them at the first start.
struct DefaultUserPins {
  std::string admin = "1357";
  std::string waiter = "2468";
  std::string kitchen = "3579";

  // The built-in values with every valid (4–6 digit) variable applied; an
  // invalid one is reported in the log by name only, never by value.
  static DefaultUserPins fromEnvironment();
};

// PIN login, JWT pairs and staff records. PINs are kept as bcrypt hashes
// only; a login costs one bcrypt comparison whatever the staff size, through
// an index of HMAC(installation secret, PIN) → user id that is kept in memory
// and, when a setting store is attached, in the setting "pin_lookup" (never
// the PIN itself). Every index hit is verified against the user's bcrypt hash.
// Tokens carry their kind and the user's credential version, so a token dies
// when its user is deleted or deactivated or their PIN or role changes.
// Thread-safe.
class AuthService {
 public:
  // The clock dates tokens and judges their expiry.
  AuthService(std::shared_ptr<UserRepository> users, config::JWTConfig jwt,
              std::shared_ptr<const Clock> clock = systemClock());

  // Attaches the database (staff changes then commit with their audit rows
  // and the stored index in one transaction), the setting store for the PIN
  // index and the audit trail. Any may be null. Call once, before use.
  void attach(DB db, std::shared_ptr<SettingRepository> settings, std::shared_ptr<AuditLog> audit);

  // One bcrypt comparison against the user the index names, plus one for
  // each active user not indexed yet (none once everyone has a known PIN).
  // Errors: "Çok fazla hatalı deneme, N sn bekleyin" (kTooManyRequests,
  // counted per ctx terminal+address), "kullanıcılar sorgulanamadı: …",
  // "geçersiz PIN" (kUnauthenticated; also for a PIN outside the rule),
  // "token oluşturulamadı: …".
  [[nodiscard]] Result<LoginResult> LoginWithPIN(const std::string& pin, const LoginContext& ctx = {});
  // Checks a PIN without logging in (manager approval): the active user it
  // belongs to. Throttled and audited like a login; same errors.
  [[nodiscard]] Result<User> VerifyPIN(const std::string& pin, const LoginContext& ctx = {});
  // Signature (HS256/384/512 under the configured secret) and times: `exp`
  // is required and checked without leeway, `nbf` too. Errors (all
  // kUnauthenticated): "token geçersiz: …" (a non-HMAC algorithm gives the
  // cause "beklenmeyen imzalama metodu: <alg>"), "token doğrulanamadı".
  [[nodiscard]] Result<Claims> ValidateToken(const std::string& token);
  // ValidateToken plus: the token is of `kind`, its user is active and its
  // credential version is current. Errors (kUnauthenticated): "oturum süresi
  // doldu" for an expired token, "token geçersiz: …" otherwise.
  [[nodiscard]] Result<Claims> Authenticate(const std::string& token, std::string_view kind = kAccessToken);
  // Authenticate without touching the database: nullopt when the active
  // users are not in memory (then call Authenticate). For answering on a
  // thread that must not block.
  [[nodiscard]] std::optional<Result<Claims>> AuthenticateInMemory(const std::string& token,
                                                                   std::string_view kind = kAccessToken);
  // The user of a valid refresh token with a fresh pair of the same login;
  // the token given is retired. A retired one given again revokes the whole
  // login (its access tokens too, its WebSockets close) and is refused
  // ("token geçersiz: oturum kapatıldı", kUnauthenticated).
  [[nodiscard]] Result<LoginResult> Refresh(const std::string& refreshToken);
  // Ends the login of an access or refresh token: its tokens are refused
  // from now on and its WebSockets close. Errors as Authenticate's.
  [[nodiscard]] Status Logout(const std::string& token, const LoginContext& ctx = {});
  // Ends one login by its family id (the desk's own logout); unknown ids
  // are ignored.
  void EndLogin(const std::string& userId, const std::string& family, std::string_view reason);

  // Called after every change that ends sessions (a user deleted, their PIN
  // or role changed, a logout, a refresh token reused), outside any lock.
  // Returns an id for removeSessionListener. Thread-safe.
  using SessionListener = std::function<void(const SessionEnd&)>;
  int addSessionListener(SessionListener listener);
  void removeSessionListener(int id);
  // Where the PIN-flood alert goes (code, Turkish text): once per wave.
  using AlertSink = std::function<void(std::string_view code, std::string_view message)>;
  void setAlertSink(AlertSink sink);

  // The PIN must follow the rule and no active user may have it ("bu PIN
  // zaten kullanılıyor"). `by` is recorded in the audit trail.
  [[nodiscard]] Result<User> CreateUser(const std::string& name, const std::string& pin,
                                        const std::string& role, const AuditActor& by = {});
  [[nodiscard]] Result<std::vector<User>> GetAllUsers();
  // Empty arguments keep the old values; a new PIN follows the same rules as
  // in CreateUser. Tokens issued before a PIN or role change stop working.
  [[nodiscard]] Result<User> UpdateUser(const std::string& id, const std::string& name,
                                        const std::string& pin, const std::string& role, const AuditActor& by = {});
  // Soft delete; the user's tokens stop working at once.
  [[nodiscard]] Status DeleteUser(const std::string& id, const AuditActor& by = {});
  // Creates Admin, Garson and Mutfak when the user table has no row at all.
  [[nodiscard]] Status EnsureDefaultAdmin();

  // The active user with this id from the cache (no database read when
  // warm); "kullanıcı bulunamadı: …".
  [[nodiscard]] Result<User> ActiveUser(const std::string& id);

  // Replaces the PINs EnsureDefaultAdmin uses (otherwise read from the
  // environment when it runs).
  void setDefaultPins(DefaultUserPins pins) { pins_ = std::move(pins); }
  // Seconds the client of ctx must still wait before its next PIN (0: none);
  // the waiter API's Retry-After.
  int64_t retryAfter(const LoginContext& ctx);
  // Tests pin the throttle's clock and limits.
  void setThrottle(LoginThrottle::Options options);

  [[nodiscard]] Result<TokenPair> generateTokenPair(const User& user);
  // The credential version of a user record: changes with the PIN hash, the
  // role and the active flag; keyed with the secret so it reveals nothing.
  std::string credentialVersion(const User& user) const;
  // How many bcrypt comparisons the last LoginWithPIN/VerifyPIN made (tests
  // and the benchmark check the one-comparison promise with it).
  int lastLoginCompares() const { return lastCompares_.load(); }

 private:
  // The active users with each one's credential version, worked out once
  // per load rather than once per request.
  struct ActiveSet {
    std::vector<User> users;  // by name
    std::unordered_map<std::string, std::string> versionById;
  };
  using ActivePtr = std::shared_ptr<const ActiveSet>;

  Result<User> findByPin(const std::string& pin);
  Result<Claims> validateTokenFully(const std::string& token);
  Result<ActivePtr> activeUsers();
  Result<Claims> checkClaims(Result<Claims> claims, std::string_view kind, const ActiveSet& active) const;
  void invalidateUsers();
  std::string pinTag(std::string_view pin) const;
  void loadIndex();
  std::string indexJSON() const;
  Status storeIndex();
  // The active user other than `self` who has this PIN, if any.
  Result<std::optional<User>> pinOwner(const std::string& pin, const std::string& self);
  Status runAtomically(const std::function<Status()>& fn);
  Status record(AuditEntry entry);
  void recordLogin(const LoginContext& ctx, const User* user, std::string_view action);
  void endSessions(const SessionEnd& end);

  // ---- logins (token families) ----
  struct Family {
    std::string userId;
    std::string refreshId;  // the one refresh token that is current
    bool revoked = false;
    int64_t expiresAt = 0;  // Unix seconds: the latest refresh token's end
  };
  Result<TokenPair> issuePair(const User& user, const std::string& family, const std::string& refreshId);
  // The family from memory, else from the database (nullopt: unknown).
  std::optional<Family> family(const std::string& id);
  Status storeFamily(const std::string& id, const Family& f, bool created);
  Status revokeFamily(const std::string& id);
  // A family claim that is known and not revoked; tokens without one (issued
  // before logins were kept) pass.
  Result<Claims> checkFamily(Result<Claims> claims, bool memoryOnly, bool& unknown);

  std::shared_ptr<UserRepository> users_;
  config::JWTConfig jwt_;
  std::optional<DefaultUserPins> pins_;
  DB db_;
  std::shared_ptr<SettingRepository> settings_;
  std::shared_ptr<AuditLog> audit_;
  std::unique_ptr<LoginThrottle> throttle_;
  std::shared_ptr<const Clock> clock_;

  // Serialises staff changes (a PIN check and its write are one step).
  std::mutex writeMu_;
  // Guards everything below.
  mutable std::mutex mu_;
  ActivePtr active_;  // null: reload
  // Moves on every invalidation, so a load that raced a staff change is not
  // kept (it may hold an old PIN's credential version).
  uint64_t activeGeneration_ = 0;
  std::unordered_map<std::string, std::string> tagToUser_;
  std::unordered_map<std::string, std::string> userToTag_;
  bool indexLoaded_ = false;
  std::atomic<int> lastCompares_{0};

  std::mutex familyMu_;  // guards families_ and serialises rotations
  std::unordered_map<std::string, Family> families_;
  std::mutex listenerMu_;
  std::vector<std::pair<int, SessionListener>> listeners_;
  int nextListener_ = 0;
  AlertSink alertSink_;

  // Tokens whose signature checked out, with their claims: a handheld sends
  // the same token with every request, and the signature and JSON need
  // checking only once. Expiry is checked at every use; the credential
  // version is compared by the caller as for any token. Bounded: emptied
  // when full.
  static constexpr std::size_t kVerifiedTokens = 512;
  std::mutex verifiedMu_;
  std::unordered_map<std::string, Claims> verified_;
};

}  // namespace brivex
