/*
 * Signs staff in by PIN, issues and checks HS256 access and refresh tokens, keeps refresh-token
 * families for rotation and reuse detection, and creates, updates and deletes users with an audit
 * row in the same transaction. A login runs through VerifyPIN, where the throttle runs first, then
 * findByPin over a cached user set, using an HMAC PIN-tag index kept in settings so that few
 * bcrypt comparisons run, and then generateTokenPair, which signs both tokens and stores the
 * family. Authenticate runs ValidateToken, which has a cache of verified tokens, then checkClaims,
 * which checks the token type and the credential version, then checkFamily. mu_ guards the user
 * cache, its generation and both index maps; familyMu_ guards families_; listenerMu_ guards the
 * listeners and the alert sink; writeMu_ serialises user writes. Until attach supplies a database,
 * settings and an audit log, the index and the families live only in memory and no audit rows are
 * written.
 */
#include "service/auth_service.hpp"

#include <cstdlib>

#include <fmt/format.h>

#include "core/duration.hpp"
#include "core/log.hpp"
#include "core/text_clean.hpp"
#include "core/timestamp.hpp"
#include "core/uuid.hpp"
#include "domain/enums.hpp"
#include "service/jwt.hpp"
#include "service/password.hpp"

namespace brivex {

// Accepts only 4 to 6 ASCII digits: "1234" and "123456" pass, while "123", "1234567" and "12a4"
// fail. Logins, the default PINs from the environment and every staff write share this rule.
bool isValidPin(std::string_view pin) {
  if (pin.size() < 4 || pin.size() > 6) return false;
  for (char c : pin) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

namespace {

// Leaves the default in target when the variable is unset, empty or not a valid PIN. The log line
// names the variable, never its value.
void applyPinVariable(const char* name, std::string& target) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return;
  if (!isValidPin(v)) {
    logf("{} 4-6 rakamdan oluşmalı; varsayılan PIN kullanılıyor", name);
    return;
  }
  target = v;
}

// A bcrypt hash of no one's PIN: a login the index cannot place still pays
// one comparison, so a wrong PIN answers no faster than a right one.
constexpr std::string_view kTimingHash = "$2b$10$waiXq0c8iye3l7QYdnzj6eDV0pO5kwG/CwMG3kPwa0ixDpqfSub1O";

// The settings key that holds the PIN-tag index as JSON; storeIndex writes it under the "security"
// category.
constexpr const char* kIndexSetting = "pin_lookup";

// Lower-case hex with two characters per byte, high nibble first: byte 0xAB becomes "ab" and three
// bytes become six characters.
std::string hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// A key of its own for each use of the installation secret.
std::string subKey(const std::string& secret, std::string_view purpose) {
  // The key is the HMAC of the purpose string under the secret, so PIN tags and credential
  // versions never use the token-signing secret directly. If the HMAC fails, the result is an
  // empty string.
  auto k = jwt::hmac("HS256", secret, purpose);
  return k ? *k : std::string();
}

Error unauthenticated(std::string message) { return Error(ErrorKind::kUnauthenticated, std::move(message)); }

// Every claim problem becomes an unauthenticated error with the cause wrapped under "token
// geçersiz".
Error badToken(std::string cause) {
  return Error::wrap(unauthenticated(std::move(cause)), "token geçersiz");
}

// Reads the claims we know; a field of the wrong type makes the token
// malformed, as a strict decoder would.
Result<Claims> claimsFromJSON(const nlohmann::json& j) {
  // An absent or null key leaves its field at the default. A time claim may be an integer or a
  // float; a float is cut toward zero, so 1700000000.9 reads as 1700000000.
  Claims c;
  auto text = [&](const char* key, std::string& out) -> bool {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
  };
  auto number = [&](const char* key, std::optional<int64_t>& out) -> bool {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return true;
    if (it->is_number_integer()) {
      out = it->get<int64_t>();
      return true;
    }
    if (it->is_number_float()) {
      out = static_cast<int64_t>(it->get<double>());
      return true;
    }
    return false;
  };
  // The && chain stops at the first claim of the wrong type, and ok stays false from then on.
  bool ok = text("user_id", c.userId) && text("name", c.name) && text("role", c.role) &&
            text("token_type", c.tokenType) && text("ver", c.version) && text("fam", c.family) && text("iss", c.issuer) && text("sub", c.subject) && text("jti", c.id) &&
            number("exp", c.expiresAt) && number("nbf", c.notBefore) &&
            number("iat", c.issuedAt);
  // Read only while ok still holds. "aud" may be one string or an array of strings; any other
  // type, or any non-string element, makes the token malformed.
  if (auto it = j.find("aud"); ok && it != j.end() && !it->is_null()) {
    if (it->is_string()) {
      c.audience.push_back(it->get<std::string>());
    } else if (it->is_array()) {
      for (const auto& a : *it) {
        if (!a.is_string()) {
          ok = false;
          break;
        }
        c.audience.push_back(a.get<std::string>());
      }
    } else {
      ok = false;
    }
  }
  // Every type mismatch gives this one error, without naming the field.
  if (!ok) return fail("token is malformed: could not JSON decode claim");
  return c;
}

}  // namespace

// user_id, name and role are always written, even when empty; the other claims appear only when
// set, so a refresh token carries jti and an access token does not. The ordered JSON keeps this
// key order in the signed payload.
nlohmann::ordered_json toJSON(const Claims& c) {
  nlohmann::ordered_json j;
  j["user_id"] = c.userId;
  j["name"] = c.name;
  j["role"] = c.role;
  if (!c.tokenType.empty()) j["token_type"] = c.tokenType;
  if (!c.version.empty()) j["ver"] = c.version;
  if (!c.family.empty()) j["fam"] = c.family;
  if (!c.issuer.empty()) j["iss"] = c.issuer;
  if (!c.subject.empty()) j["sub"] = c.subject;
  if (!c.audience.empty()) j["aud"] = c.audience;
  if (c.expiresAt) j["exp"] = *c.expiresAt;
  if (c.notBefore) j["nbf"] = *c.notBefore;
  if (c.issuedAt) j["iat"] = *c.issuedAt;
  if (!c.id.empty()) j["jti"] = c.id;
  return j;
}

nlohmann::ordered_json toJSON(const TokenPair& p) {
  nlohmann::ordered_json j;
  j["access_token"] = p.accessToken;
  j["refresh_token"] = p.refreshToken;
  // In Unix seconds; issuePair fills it from the access token's expiry, not the refresh token's.
  j["expires_at"] = p.expiresAt;
  return j;
}

// Starts from the struct's defaults and overrides each of the three PINs with its environment
// variable when that value is valid.
DefaultUserPins DefaultUserPins::fromEnvironment() {
  DefaultUserPins p;
  applyPinVariable("BRIVEX_ADMIN_PIN", p.admin);
  applyPinVariable("BRIVEX_WAITER_PIN", p.waiter);
  applyPinVariable("BRIVEX_KITCHEN_PIN", p.kitchen);
  return p;
}


// The throttle starts with default options. The database, settings and audit log stay empty until
// attach.
AuthService::AuthService(std::shared_ptr<UserRepository> users, config::JWTConfig jwt,
                         std::shared_ptr<const Clock> clock)
    : users_(std::move(users)),
      jwt_(std::move(jwt)),
      throttle_(std::make_unique<LoginThrottle>()),
      clock_(std::move(clock)) {}

// Clearing indexLoaded_ makes the next lookup read the index from the newly attached settings.
void AuthService::attach(DB db, std::shared_ptr<SettingRepository> settings, std::shared_ptr<AuditLog> audit) {
  std::lock_guard lock(mu_);
  db_ = std::move(db);
  settings_ = std::move(settings);
  audit_ = std::move(audit);
  indexLoaded_ = false;
}

// A new throttle drops every failure count and every lock recorded so far.
void AuthService::setThrottle(LoginThrottle::Options options) {
  throttle_ = std::make_unique<LoginThrottle>(std::move(options));
}

// ---- users cache and PIN index ----

std::string AuthService::pinTag(std::string_view pin) const {
  // The tag is the hex HMAC of the PIN under the lookup subkey. The same PIN under the same secret
  // always gives the same tag, so it can serve as an index key without storing the PIN; a new
  // secret gives different tags.
  auto mac = jwt::hmac("HS256", subKey(jwt_.secret, "brivex pin lookup"), pin);
  return mac ? hex(*mac) : std::string();
}

// The first 16 hex characters of an HMAC over the stored PIN hash, the role and the active flag.
// Changing any of the three moves the value, and checkClaims then refuses the tokens that carry
// the old "ver". A name change does not move it.
std::string AuthService::credentialVersion(const User& u) const {
  std::string material = u.pin + "\n" + u.role + "\n" + (u.isActive ? "1" : "0");
  auto mac = jwt::hmac("HS256", subKey(jwt_.secret, "brivex credential version"), material);
  return mac ? hex(*mac).substr(0, 16) : std::string();
}

// Bumping the generation stops a load that is already running in activeUsers from caching the set
// it read before this call.
void AuthService::invalidateUsers() {
  std::lock_guard lock(mu_);
  active_.reset();
  ++activeGeneration_;
}

// Reads the users without holding the lock. Example: a load captures generation 5, UpdateUser
// bumps it to 6, and the load still returns its set to its caller but does not cache it, so the
// next call reads again.
Result<AuthService::ActivePtr> AuthService::activeUsers() {
  uint64_t generation;
  {
    std::lock_guard lock(mu_);
    if (active_) return active_;
    generation = activeGeneration_;
  }
  auto all = users_->GetAll();
  if (!all) return std::unexpected(all.error());
  auto set = std::make_shared<ActiveSet>();
  for (const auto& u : *all) set->versionById[u.id] = credentialVersion(u);
  set->users = std::move(*all);
  std::lock_guard lock(mu_);
  if (generation == activeGeneration_) active_ = set;
  return ActivePtr(std::move(set));
}

// Loads the stored index once. An index written under another secret (its
// check value differs) is dropped: those users are found by the slow walk
// and indexed again as they log in.
void AuthService::loadIndex() {
  {
    // A fast exit. The settings are read outside the lock, so two threads may both load; the
    // second check after the read lets only the first one install its maps.
    std::lock_guard lock(mu_);
    if (indexLoaded_) return;
  }
  std::unordered_map<std::string, std::string> tags;
  if (settings_) {
    auto text = settings_->Get(kIndexSetting);
    if (text && !text->empty()) {
      // Parsing without exceptions: broken text yields a discarded value that is not an object, so
      // the stored index is ignored.
      auto j = nlohmann::json::parse(*text, nullptr, false);
      // The stored check must equal the tag of a fixed probe under the current secret. A mismatch
      // means the tags were made with another key, and they are all dropped.
      if (j.is_object() && j.value("check", std::string()) == pinTag("\x01check") && j.contains("tags") &&
          j["tags"].is_object()) {
        for (auto it = j["tags"].begin(); it != j["tags"].end(); ++it) {
          // Entries that are not strings are skipped.
          if (it->is_string()) tags[it.key()] = it->get<std::string>();
        }
      }
    }
  }
  std::lock_guard lock(mu_);
  if (indexLoaded_) return;
  tagToUser_ = std::move(tags);
  userToTag_.clear();
  // The reverse map is built from the forward one. If two tags point at the same user, whichever
  // comes last in the iteration wins.
  for (const auto& [tag, user] : tagToUser_) userToTag_[user] = tag;
  indexLoaded_ = true;
}

// The caller must hold mu_ while the maps are read; storeIndex does.
std::string AuthService::indexJSON() const {
  nlohmann::ordered_json j;
  j["check"] = pinTag("\x01check");
  nlohmann::ordered_json tags = nlohmann::ordered_json::object();
  for (const auto& [tag, user] : tagToUser_) tags[tag] = user;
  j["tags"] = tags;
  return j.dump();
}

// Takes a snapshot under mu_ and writes it outside the lock. Without settings nothing is stored
// and the index lives only in memory.
Status AuthService::storeIndex() {
  if (!settings_) return {};
  std::string text;
  {
    std::lock_guard lock(mu_);
    text = indexJSON();
  }
  return settings_->Set(kIndexSetting, text, "security");
}

// The candidates are the user the tag points at, if that user is still in the set, and then every
// user who has no tag. Users whose tag differs are never compared. Example: with ten users all
// indexed and a PIN whose tag names the third user, one bcrypt comparison runs.
Result<User> AuthService::findByPin(const std::string& pin) {
  loadIndex();
  auto active = activeUsers();
  if (!active) return wrapErr(active.error(), "kullanıcılar sorgulanamadı");
  const std::vector<User>& all = (*active)->users;
  const std::string tag = pinTag(pin);
  std::vector<const User*> candidates;
  const User* indexed = nullptr;
  {
    std::lock_guard lock(mu_);
    auto hit = tagToUser_.find(tag);
    // The indexed user is looked up in the current set, so a tag left over for a deleted user
    // yields no candidate.
    for (const auto& u : all) {
      if (hit != tagToUser_.end() && hit->second == u.id) indexed = &u;
    }
    if (indexed) candidates.push_back(indexed);
    // Users whose PIN the index does not know yet (an older database, an
    // index written under another secret) are walked in name order.
    for (const auto& u : all) {
      if (!userToTag_.contains(u.id)) candidates.push_back(&u);
    }
  }
  int compares = 0;
  const User* found = nullptr;
  for (const User* u : candidates) {
    ++compares;
    if (password::matches(u->pin, pin)) {
      found = u;
      break;
    }
  }
  // With no candidate at all, one comparison against the timing hash still runs, so a refusal
  // costs at least one bcrypt comparison.
  if (compares == 0) {
    (void)password::matches(kTimingHash, pin);
    compares = 1;
  }
  // Stores how many comparisons this lookup made, the timing one included.
  lastCompares_.store(compares);
  if (!found) return fail(unauthenticated("geçersiz PIN"));
  // The match came from the walk over untagged users, so this user's tag is added to the index.
  if (found != indexed) {
    bool changed = false;
    {
      std::lock_guard lock(mu_);
      // Only a user without a tag is indexed here; a stale tag of someone
      // else is replaced.
      if (!userToTag_.contains(found->id)) {
        // If the tag pointed at another user, that tag was stale; removing their reverse entry
        // puts them back on the walk.
        if (auto old = tagToUser_.find(tag); old != tagToUser_.end()) userToTag_.erase(old->second);
        tagToUser_[tag] = found->id;
        userToTag_[found->id] = tag;
        changed = true;
      }
    }
    if (changed) {
      // A failed write is only logged: the index in memory keeps working, and the tag is written
      // again with the next index change.
      if (auto st = storeIndex(); !st) logf("PIN dizini kaydedilemedi: {}", st.error().message());
    }
  }
  return *found;
}

// Uses the same candidate rule as findByPin but skips `self` and returns the owner or an empty
// optional. It runs no timing comparison and makes no index update. CreateUser passes an empty
// self and UpdateUser passes the user's id.
Result<std::optional<User>> AuthService::pinOwner(const std::string& pin, const std::string& self) {
  loadIndex();
  auto active = activeUsers();
  if (!active) return wrapErr(active.error(), "PIN kontrol hatası");
  const std::string tag = pinTag(pin);
  std::vector<const User*> candidates;
  {
    std::lock_guard lock(mu_);
    auto hit = tagToUser_.find(tag);
    for (const auto& u : (*active)->users) {
      if (u.id == self) continue;
      if ((hit != tagToUser_.end() && hit->second == u.id) || !userToTag_.contains(u.id)) candidates.push_back(&u);
    }
  }
  for (const User* u : candidates) {
    if (password::matches(u->pin, pin)) return std::optional<User>(*u);
  }
  return std::optional<User>();
}

// ---- audit helpers ----

Status AuthService::runAtomically(const std::function<Status()>& fn) {
  // Without a database, fn runs with no transaction, so a failing step does not undo the steps
  // before it.
  if (db_) return db_->Transaction(fn);
  return fn();
}

// With no audit log attached, this succeeds and writes nothing.
Status AuthService::record(AuditEntry entry) {
  if (!audit_) return {};
  return audit_->Record(entry);
}

// user is null for refused and throttled tries, so those rows carry only the terminal and address.
// The RecordOrReport result is ignored, so a failed row never fails the login.
void AuthService::recordLogin(const LoginContext& ctx, const User* user, std::string_view action) {
  if (!audit_) return;
  AuditEntry e;
  e.kind = "user";
  e.action = std::string(action);
  e.actor.terminal = ctx.terminal;
  e.actor.address = ctx.address;
  if (user) {
    e.subjectId = user->id;
    e.actor.userId = user->id;
    e.actor.userName = user->name;
    e.actor.role = user->role;
  }
  (void)audit_->RecordOrReport(e);
}

// ---- login ----

namespace {
std::string throttleKey(const LoginContext& ctx) {
  return ctx.address.empty() ? ctx.terminal : ctx.terminal + " " + ctx.address;
}
}  // namespace

int64_t AuthService::retryAfter(const LoginContext& ctx) { return throttle_->RetryAfter(throttleKey(ctx)); }

Result<User> AuthService::VerifyPIN(const std::string& pin, const LoginContext& ctx) {
  const std::string client = throttleKey(ctx);
  bool firstRefusal = false;
  // A returned wait, in seconds, means this client is locked out. firstRefusal is set on the first
  // refusal of that wait.
  if (auto wait = throttle_->Admit(client, &firstRefusal)) {
    // One row per wait, not per try: a client hammering a lock must not
    // turn each refused request into a database write.
    if (firstRefusal) recordLogin(ctx, nullptr, "user.login_throttled");
    return fail(ErrorKind::kTooManyRequests, fmt::format("Çok fazla hatalı deneme, {} sn bekleyin", *wait));
  }
  // A PIN of the wrong shape is refused without any lookup, and the compare count is set to 0
  // because no bcrypt comparison ran.
  Result<User> user = isValidPin(pin) ? findByPin(pin) : Result<User>(fail(unauthenticated("geçersiz PIN")));
  if (!isValidPin(pin)) lastCompares_.store(0);
  if (user) {
    // A success is reported to the throttle for this client key.
    throttle_->Succeeded(client);
    return user;
  }
  // The sink is copied under listenerMu_ and called outside it, so the sink may call back into
  // this service.
  if (throttle_->TakeFloodAlert()) {
    // The addresses only: a PIN never reaches the log.
    logf("Çok sayıda hatalı PIN denemesi: tüm girişler yavaşlatıldı");
    AlertSink sink;
    {
      std::lock_guard lock(listenerMu_);
      sink = alertSink_;
    }
    if (sink) sink(kPinFloodCode, kPinFloodText);
  }
  // Only wrong-PIN refusals are journaled and logged; a storage error from the lookup returns
  // without a refusal row.
  if (user.error().kind() == ErrorKind::kUnauthenticated) {
    recordLogin(ctx, nullptr, "user.login_refused");
    if (int64_t locked = throttle_->LockedFor(client); locked > 0) {
      // The address only: a PIN never reaches the log.
      logf("Çok fazla hatalı PIN denemesi: {}, {} sn bekletiliyor", client, locked);
    }
  }
  return user;
}

// The "user.login" row is written only after both tokens are issued, so a failed token issue
// leaves a refusal-free, login-free trail.
Result<LoginResult> AuthService::LoginWithPIN(const std::string& pin, const LoginContext& ctx) {
  auto user = VerifyPIN(pin, ctx);
  if (!user) return std::unexpected(user.error());
  auto pair = generateTokenPair(*user);
  if (!pair) return wrapErr(pair.error(), "token oluşturulamadı");
  recordLogin(ctx, &*user, "user.login");
  return LoginResult{std::move(*user), std::move(*pair)};
}

// A fresh family id and refresh id are made for each login. refreshExpiry is in nanoseconds and is
// divided down to seconds: 7 days of 604800×10⁹ ns puts the family's end 604800 s from now.
Result<TokenPair> AuthService::generateTokenPair(const User& user) {
  const std::string fam = newUUID();
  const std::string refreshId = newUUID();
  auto pair = issuePair(user, fam, refreshId);
  if (!pair) return pair;
  Family f{user.id, refreshId, false, clock_->now().unixSeconds() + jwt_.refreshExpiry / kNanosPerSecond};
  std::lock_guard lock(familyMu_);
  // The family is stored after the tokens are signed; if storing fails, the signed pair is thrown
  // away and the login fails.
  if (auto st = storeFamily(fam, f, true); !st) return wrapErr(st.error(), "oturum kaydedilemedi");
  return pair;
}

// Both tokens carry the same user, version and family claims. The access token gets type access
// and exp = now + accessExpiry; the refresh token switches the type, gets exp = now +
// refreshExpiry and adds jti = refreshId.
Result<TokenPair> AuthService::issuePair(const User& user, const std::string& family, const std::string& refreshId) {
  const Timestamp now = clock_->now();
  auto wholeSeconds = [&](int64_t plusNanos) {
    int64_t n = now.unixNanos() + plusNanos;
    int64_t s = n / kNanosPerSecond;
    // This is floor division: unixNanos of −1500000000 gives s = −1 with a negative remainder, so
    // the result is −2, the whole second at or before the instant.
    return n % kNanosPerSecond < 0 ? s - 1 : s;  // cut down, also before 1970
  };
  Claims c;
  c.userId = user.id;
  c.name = user.name;
  c.role = user.role;
  c.tokenType = std::string(kAccessToken);
  c.version = credentialVersion(user);
  c.family = family;
  c.subject = user.id;
  c.issuedAt = wholeSeconds(0);
  c.expiresAt = wholeSeconds(jwt_.accessExpiry);

  nlohmann::ordered_json header;
  header["alg"] = "HS256";
  header["typ"] = "JWT";
  auto access = jwt::sign(header, toJSON(c), jwt_.secret);
  if (!access) return std::unexpected(access.error());
  TokenPair pair;
  pair.accessToken = std::move(*access);
  pair.expiresAt = *c.expiresAt;

  c.tokenType = std::string(kRefreshToken);
  c.expiresAt = wholeSeconds(jwt_.refreshExpiry);
  c.id = refreshId;
  auto refresh = jwt::sign(header, toJSON(c), jwt_.secret);
  if (!refresh) return std::unexpected(refresh.error());
  pair.refreshToken = std::move(*refresh);
  pair.family = family;
  return pair;
}

// Verified tokens are cached under the full token string. A cache hit is checked only against exp
// and nbf in whole seconds; an expired hit is erased and falls through to the full check, which
// then reports the expiry.
Result<Claims> AuthService::ValidateToken(const std::string& token) {
  {
    std::lock_guard lock(verifiedMu_);
    if (auto it = verified_.find(token); it != verified_.end()) {
      // The same whole-second rule as the full check below.
      const int64_t now = clock_->now().unixSeconds();
      const Claims& c = it->second;
      if (now < *c.expiresAt && (!c.notBefore || now >= *c.notBefore)) return c;
      verified_.erase(it);
    }
  }
  auto claims = validateTokenFully(token);
  if (claims) {
    std::lock_guard lock(verifiedMu_);
    // When the cache reaches kVerifiedTokens entries it is emptied entirely rather than evicting
    // one entry.
    if (verified_.size() >= kVerifiedTokens) verified_.clear();
    verified_.emplace(token, *claims);
  }
  return claims;
}

// The key callback refuses any "alg" that jwt::isHmacAlgorithm rejects, including a missing one,
// and otherwise returns the single secret. The current time is handed to verify for its time
// checks.
Result<Claims> AuthService::validateTokenFully(const std::string& token) {
  const std::string& secret = jwt_.secret;
  auto decoded = jwt::verify(
      token,
      [&](const nlohmann::json& header) -> Result<std::string> {
        std::string alg;
        if (auto it = header.find("alg"); it != header.end() && it->is_string()) alg = *it;
        if (!jwt::isHmacAlgorithm(alg)) return fail("beklenmeyen imzalama metodu: " + alg);
        return secret;
      },
      clock_->now());
  // The verifier's message becomes the cause of an unauthenticated "token geçersiz".
  if (!decoded) return fail(Error::wrap(Error(ErrorKind::kUnauthenticated, decoded.error().message()), "token geçersiz"));
  auto claims = claimsFromJSON(decoded->payload);
  if (!claims) return fail(badToken(claims.error().message()));
  // A token without an end would live for ever.
  if (!claims->expiresAt) return fail(badToken("token has no expiry"));
  return claims;
}

// The verifier's expiry error is turned into the session-expired text so the client can tell an
// expired session apart; other errors pass through unchanged. Then the type must match, the user
// must be in the set, and "ver" must equal their current version. Example: after a PIN change the
// versions differ and the token is refused with "kullanıcı bilgileri değişti".
Result<Claims> AuthService::checkClaims(Result<Claims> claims, std::string_view kind, const ActiveSet& active) const {
  if (!claims) {
    if (claims.error().is("token has invalid claims: token is expired")) {
      return fail(unauthenticated(std::string(kSessionExpiredText)));
    }
    return claims;
  }
  if (claims->tokenType != kind) return fail(badToken("yanlış token türü"));
  auto version = active.versionById.find(claims->userId);
  if (version == active.versionById.end()) return fail(badToken("kullanıcı bulunamadı"));
  if (claims->version.empty() || claims->version != version->second) {
    return fail(badToken("kullanıcı bilgileri değişti"));
  }
  return claims;
}

Result<Claims> AuthService::Authenticate(const std::string& token, std::string_view kind) {
  auto claims = ValidateToken(token);
  // A bad signature is refused before the users are looked at.
  if (!claims) return checkClaims(std::move(claims), kind, ActiveSet{});
  auto active = activeUsers();
  // If the users cannot be read, the token is refused.
  if (!active) return fail(badToken("kullanıcı bulunamadı"));
  bool unknown = false;
  return checkFamily(checkClaims(std::move(claims), kind, **active), false, unknown);
}

// Never reads the database: it uses only the cached user set and the cached families. nullopt
// means this path cannot decide (no cached set, family not cached, or the family lock busy), and
// the caller must fall back to Authenticate.
std::optional<Result<Claims>> AuthService::AuthenticateInMemory(const std::string& token, std::string_view kind) {
  ActivePtr active;
  {
    std::lock_guard lock(mu_);
    active = active_;
  }
  if (!active) return std::nullopt;
  bool unknown = false;
  auto claims = checkFamily(checkClaims(ValidateToken(token), kind, *active), true, unknown);
  if (unknown) return std::nullopt;
  return claims;
}

// A linear search by id through the cached set.
Result<User> AuthService::ActiveUser(const std::string& id) {
  auto active = activeUsers();
  if (!active) return wrapErr(active.error(), "kullanıcı bulunamadı");
  for (const auto& u : (*active)->users) {
    if (u.id == id) return u;
  }
  return wrapErr(notFound(), "kullanıcı bulunamadı");
}

// Rotates the refresh token inside a family. A token without a family starts a new one instead of
// being rotated.
Result<LoginResult> AuthService::Refresh(const std::string& refreshToken) {
  auto claims = Authenticate(refreshToken, kRefreshToken);
  if (!claims) return std::unexpected(claims.error());
  auto user = ActiveUser(claims->userId);
  if (!user) return wrapErr(user.error(), "kullanıcı bulunamadı");
  if (claims->family.empty()) {
    // A token from before logins were kept: it starts one.
    auto pair = generateTokenPair(*user);
    if (!pair) return wrapErr(pair.error(), "token oluşturulamadı");
    return LoginResult{std::move(*user), std::move(*pair)};
  }
  const std::string fam = claims->family;
  const std::string next = newUUID();
  bool reused = false;
  {
    // Check and rotate as one step: of two uses of one token, one wins.
    std::lock_guard lock(familyMu_);
    auto f = family(fam);
    if (!f || f->revoked) return fail(badToken("oturum kapatıldı"));
    // The token's jti is not the family's current refresh id, so a retired token came back.
    // Example: R1 was rotated to R2 and R1 is shown again; the family is revoked, and after that
    // both R1 and R2 are refused.
    if (f->refreshId != claims->id) {
      // A retired token came back: someone holds a copy. Neither the copy
      // nor the current one may go on.
      f->revoked = true;
      reused = true;
    } else {
      f->refreshId = next;
      // A successful rotation extends the family's end to now plus the refresh lifetime.
      f->expiresAt = clock_->now().unixSeconds() + jwt_.refreshExpiry / kNanosPerSecond;
    }
    // Both the rotation and the revocation are stored while familyMu_ is held, so a second use of
    // the same token sees the new state.
    if (auto st = storeFamily(fam, *f, false); !st) return wrapErr(st.error(), "oturum kaydedilemedi");
  }
  // Listeners are called after familyMu_ is released.
  if (reused) {
    logf("Kullanılmış yenileme tokenı tekrar geldi, oturum kapatıldı: {}", claims->userId);
    endSessions(SessionEnd{claims->userId, fam, std::string(kTokenReuseReason)});
    return fail(badToken("oturum kapatıldı"));
  }
  auto pair = issuePair(*user, fam, next);
  if (!pair) return wrapErr(pair.error(), "token oluşturulamadı");
  return LoginResult{std::move(*user), std::move(*pair)};
}

Status AuthService::Logout(const std::string& token, const LoginContext& ctx) {
  auto raw = ValidateToken(token);
  // ValidateToken only peeks at the token's type here, so either an access or a refresh token can
  // log out; Authenticate then checks that token fully as that type.
  const std::string kind = raw && raw->tokenType == kRefreshToken ? std::string(kRefreshToken) : std::string(kAccessToken);
  auto claims = Authenticate(token, kind);
  if (!claims) return std::unexpected(claims.error());
  auto user = ActiveUser(claims->userId);
  // Revoking the family refuses both tokens of that login from now on. A token without a family
  // has nothing to revoke, and only the listeners are told.
  if (!claims->family.empty()) {
    std::lock_guard lock(familyMu_);
    if (auto st = revokeFamily(claims->family); !st) return wrapErr(st.error(), "oturum kapatılamadı");
  }
  // The logout row is written only when the user can still be found.
  if (user) recordLogin(ctx, &*user, "user.logout");
  endSessions(SessionEnd{claims->userId, claims->family, std::string(kLoggedOutReason)});
  return {};
}

// An empty family is ignored entirely, and no listener is told. A failed revocation is only
// logged; the listeners are told anyway.
void AuthService::EndLogin(const std::string& userId, const std::string& fam, std::string_view reason) {
  if (fam.empty()) return;
  {
    std::lock_guard lock(familyMu_);
    if (auto st = revokeFamily(fam); !st) logf("Oturum kapatılamadı: {}", st.error().message());
  }
  endSessions(SessionEnd{userId, fam, std::string(reason)});
}

// ---- logins ----

std::optional<AuthService::Family> AuthService::family(const std::string& id) {
  // Memory is checked first, then the database. A read error is logged and returned as not found,
  // which the callers treat as a closed session. The caller holds familyMu_.
  if (auto it = families_.find(id); it != families_.end()) return it->second;
  if (!db_) return std::nullopt;
  std::optional<Family> found;
  auto st = db_->Query("SELECT user_id, refresh_id, revoked, expires_at FROM token_families WHERE id = ?", {id},
                       [&](const Row& r) { found = Family{r.text(0), r.text(1), r.boolean(2), r.int64(3)}; });
  if (!st) {
    logf("Oturum okunamadı: {}", st.error().message());
    return std::nullopt;
  }
  if (found) families_[id] = *found;
  return found;
}

// The caller holds familyMu_. Creating a family first deletes the stored families whose end has
// passed, then inserts the new one; an update rewrites the refresh id, the revoked flag and the
// end.
Status AuthService::storeFamily(const std::string& id, const Family& f, bool created) {
  const int64_t now = clock_->now().unixSeconds();
  if (db_) {
    if (created) {
      // Logins past their last refresh token are of no use any more.
      if (auto d = db_->Exec("DELETE FROM token_families WHERE expires_at < ?", {now}); !d) return fail(d.error());
      auto r = db_->Exec("INSERT INTO token_families (id, user_id, refresh_id, revoked, expires_at) VALUES (?, ?, ?, ?, ?)",
                         {id, f.userId, f.refreshId, f.revoked, f.expiresAt});
      if (!r) return fail(r.error());
    } else {
      auto r = db_->Exec("UPDATE token_families SET refresh_id = ?, revoked = ?, expires_at = ? WHERE id = ?",
                         {f.refreshId, f.revoked, f.expiresAt, id});
      if (!r) return fail(r.error());
    }
  }
  // The memory cache is capped at 4096 entries: expired ones go first, and if it is still full and
  // a database exists, the whole cache is cleared and entries are read back on use. Without a
  // database the cache can grow past the cap.
  if (created && families_.size() >= 4096) {
    std::erase_if(families_, [&](const auto& kv) { return kv.second.expiresAt < now; });
    // Still full: the database keeps them and they are read back on use.
    if (families_.size() >= 4096 && db_) families_.clear();
  }
  families_[id] = f;
  return {};
}

Status AuthService::revokeFamily(const std::string& id) {
  auto f = family(id);
  // An unknown or already revoked family writes nothing and succeeds.
  if (!f || f->revoked) return {};
  f->revoked = true;
  return storeFamily(id, *f, false);
}

// Tokens without a family pass. Otherwise the family must exist, must not be revoked and must
// belong to the token's user.
Result<Claims> AuthService::checkFamily(Result<Claims> claims, bool memoryOnly, bool& unknown) {
  if (!claims || claims->family.empty()) return claims;
  // The in-memory check runs on an I/O thread: it never waits for a
  // rotation that is writing to the database.
  std::unique_lock lock(familyMu_, std::defer_lock);
  if (memoryOnly) {
    // If the lock is busy, the in-memory path reports unknown and does not wait.
    if (!lock.try_lock()) {
      unknown = true;
      return claims;
    }
  } else {
    lock.lock();
  }
  std::optional<Family> f;
  if (auto it = families_.find(claims->family); it != families_.end()) {
    f = it->second;
  } else if (memoryOnly) {
    unknown = true;
    return claims;
  } else {
    f = family(claims->family);
  }
  if (!f || f->revoked || f->userId != claims->userId) return fail(badToken("oturum kapatıldı"));
  return claims;
}

// Ids start at 1 and only increase; removeSessionListener takes the returned id.
int AuthService::addSessionListener(SessionListener listener) {
  std::lock_guard lock(listenerMu_);
  listeners_.emplace_back(++nextListener_, std::move(listener));
  return nextListener_;
}

void AuthService::removeSessionListener(int id) {
  std::lock_guard lock(listenerMu_);
  std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

void AuthService::setAlertSink(AlertSink sink) {
  std::lock_guard lock(listenerMu_);
  alertSink_ = std::move(sink);
}

// The listeners are copied under the lock and called outside it, so a listener can add or remove
// listeners without deadlocking.
void AuthService::endSessions(const SessionEnd& end) {
  std::vector<SessionListener> listeners;
  {
    std::lock_guard lock(listenerMu_);
    for (const auto& [id, l] : listeners_) listeners.push_back(l);
  }
  for (const auto& l : listeners) l(end);
}

// ---- staff ----

namespace {

bool isKnownRole(std::string_view r) {
  return r == role::kAdmin || r == role::kCashier || r == role::kWaiter || r == role::kKitchen;
}

constexpr std::string_view kUnknownRoleText = "rol yönetici, kasiyer, garson veya mutfak olmalı";

}  // namespace

// Validation runs before writeMu_ is taken; the lock then covers the PIN check, the hash and the
// insert, so two creations with the same PIN cannot both pass.
Result<User> AuthService::CreateUser(const std::string& rawName, const std::string& pin, const std::string& role,
                                     const AuditActor& by) {
  auto name = text::field(rawName, "kullanıcı adı", text::kMaxNameLength, true);
  if (!name) return std::unexpected(name.error());
  if (!isKnownRole(role)) return invalid(std::string(kUnknownRoleText));
  if (!isValidPin(pin)) return invalid(std::string(kPinRuleText));
  // Check and insert under one lock, so two creations with one PIN cannot
  // both pass the check.
  std::lock_guard lock(writeMu_);
  auto owner = pinOwner(pin, "");
  if (!owner) return std::unexpected(owner.error());
  if (*owner) return refused("bu PIN zaten kullanılıyor");
  auto hash = password::hash(pin);
  if (!hash) return wrapErr(hash.error(), "PIN hash hatası");
  User user;
  user.id = newUUID();
  user.name = std::move(*name);
  user.pin = std::move(*hash);
  user.role = role;
  user.isActive = true;
  const std::string tag = pinTag(pin);
  auto st = runAtomically([&]() -> Status {
    if (auto c = users_->Create(user); !c) return wrapErr(c.error(), "kullanıcı oluşturulamadı");
    {
      std::lock_guard l(mu_);
      // pinOwner found no user with this PIN, so an entry for another user under this tag is
      // stale, and its reverse entry is removed.
      if (auto old = tagToUser_.find(tag); old != tagToUser_.end()) userToTag_.erase(old->second);
      tagToUser_[tag] = user.id;
      userToTag_[user.id] = tag;
    }
    // The index is written inside the transaction, so when settings share the database, it commits
    // or rolls back together with the user row and the audit row.
    if (auto s = storeIndex(); !s) return wrapErr(s.error(), "kullanıcı oluşturulamadı");
    AuditEntry e;
    e.kind = "user";
    e.subjectId = user.id;
    e.action = "user.created";
    e.details["name"] = user.name;
    e.details["role"] = user.role;
    e.actor = by;
    return record(std::move(e));
  });
  if (!st) {
    // The transaction rolled back; the memory index must not keep the tag.
    std::lock_guard l(mu_);
    // Clearing indexLoaded_ makes the next lookup reload the index from storage, which drops the
    // tag added in memory before the rollback.
    indexLoaded_ = false;
    active_.reset();
    ++activeGeneration_;
    return std::unexpected(st.error());
  }
  // The next lookup reloads the users, so the new user and their version are found.
  invalidateUsers();
  return user;
}

Result<std::vector<User>> AuthService::GetAllUsers() { return users_->GetAll(); }

Result<User> AuthService::UpdateUser(const std::string& id, const std::string& rawName, const std::string& pin,
                                     const std::string& role, const AuditActor& by) {
  // An empty name or role keeps the stored one; a name that cleans to
  // nothing is refused rather than kept, so the caller learns it was not taken.
  std::string name;
  if (!rawName.empty()) {
    auto cleaned = text::field(rawName, "kullanıcı adı", text::kMaxNameLength, true);
    if (!cleaned) return std::unexpected(cleaned.error());
    name = std::move(*cleaned);
  }
  if (!role.empty() && !isKnownRole(role)) return invalid(std::string(kUnknownRoleText));
  if (!pin.empty() && !isValidPin(pin)) return invalid(std::string(kPinRuleText));
  std::lock_guard lock(writeMu_);
  auto user = users_->GetByID(id);
  if (!user) return std::unexpected(user.error());
  // A copy of the user before the changes, for the audit "before" details.
  const User before = *user;
  if (!pin.empty()) {
    auto owner = pinOwner(pin, id);
    if (!owner) return std::unexpected(owner.error());
    if (*owner) return refused("bu PIN zaten kullanılıyor");
  }
  if (!name.empty()) user->name = name;
  if (!pin.empty()) {
    auto hash = password::hash(pin);
    if (!hash) return wrapErr(hash.error(), "PIN hash hatası");
    user->pin = std::move(*hash);
  }
  if (!role.empty()) user->role = role;
  auto st = runAtomically([&]() -> Status {
    if (auto u = users_->Update(*user); !u) return wrapErr(u.error(), "kullanıcı güncellenemedi");
    if (!pin.empty()) {
      const std::string tag = pinTag(pin);
      {
        std::lock_guard l(mu_);
        // The user's old tag is removed first, then any other user's claim on the new tag, so each
        // tag names one user and each user has one tag.
        if (auto old = userToTag_.find(id); old != userToTag_.end()) {
          tagToUser_.erase(old->second);
          userToTag_.erase(old);
        }
        if (auto other = tagToUser_.find(tag); other != tagToUser_.end()) userToTag_.erase(other->second);
        tagToUser_[tag] = id;
        userToTag_[id] = tag;
      }
      if (auto s = storeIndex(); !s) return wrapErr(s.error(), "kullanıcı güncellenemedi");
    }
    AuditEntry e;
    e.kind = "user";
    e.subjectId = id;
    e.action = "user.updated";
    // Under Record's rule, a save with the same name and role and no PIN change writes no row.
    e.details["before"] = {{"name", before.name}, {"role", before.role}};
    e.details["after"] = {{"name", user->name}, {"role", user->role}};
    e.details["pin_changed"] = !pin.empty();
    e.actor = by;
    return record(std::move(e));
  });
  {
    // The user cache is reset whether the update committed or not; on failure the index is also
    // reloaded from storage.
    std::lock_guard l(mu_);
    active_.reset();
    ++activeGeneration_;
    if (!st) {
      indexLoaded_ = false;
      return std::unexpected(st.error());
    }
  }
  // Its tokens are refused from now on (the credential version moved); its
  // open WebSockets must not keep receiving either.
  if (!pin.empty() || user->role != before.role) endSessions(SessionEnd{id, "", std::string(kUserChangedReason)});
  return user;
}

Status AuthService::DeleteUser(const std::string& id, const AuditActor& by) {
  std::lock_guard lock(writeMu_);
  std::string name;
  // If the user cannot be read, name stays empty: the delete still runs, but no audit row is
  // written.
  if (auto u = users_->GetByID(id)) name = u->name;
  auto st = runAtomically([&]() -> Status {
    if (auto d = users_->Delete(id); !d) return d;
    bool hadTag = false;
    {
      std::lock_guard l(mu_);
      if (auto old = userToTag_.find(id); old != userToTag_.end()) {
        tagToUser_.erase(old->second);
        userToTag_.erase(old);
        hadTag = true;
      }
    }
    if (hadTag) {
      if (auto s = storeIndex(); !s) return s;
    }
    if (name.empty()) return {};  // nobody was active under this id
    AuditEntry e;
    e.kind = "user";
    e.subjectId = id;
    e.action = "user.deleted";
    e.details["name"] = name;
    e.actor = by;
    return record(std::move(e));
  });
  {
    std::lock_guard l(mu_);
    active_.reset();
    ++activeGeneration_;
    if (!st) {
      indexLoaded_ = false;
      return st;
    }
  }
  // Reached only when the delete committed; failures returned above.
  endSessions(SessionEnd{id, "", std::string(kUserDeletedReason)});
  return st;
}

// Runs only when there are no users at all. pins_ overrides the environment when set. The admin
// must be created or the call fails; a failure for the waiter or kitchen user is only logged.
Status AuthService::EnsureDefaultAdmin() {
  auto count = users_->Count();
  if (!count) return std::unexpected(count.error());
  if (*count > 0) return {};
  const DefaultUserPins pins = pins_ ? *pins_ : DefaultUserPins::fromEnvironment();
  if (auto admin = CreateUser("Admin", pins.admin, std::string(role::kAdmin)); !admin) {
    return wrapErr(admin.error(), "varsayılan admin oluşturulamadı");
  }
  // The other two are best effort; say which one is missing, never its PIN.
  if (auto w = CreateUser("Garson", pins.waiter, std::string(role::kWaiter)); !w) {
    logf("Varsayılan kullanıcı oluşturulamadı (Garson): {}", w.error().message());
  }
  if (auto k = CreateUser("Mutfak", pins.kitchen, std::string(role::kKitchen)); !k) {
    logf("Varsayılan kullanıcı oluşturulamadı (Mutfak): {}", k.error().message());
  }
  return {};
}

}  // namespace brivex
