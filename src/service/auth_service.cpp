#include "service/auth_service.hpp"

#include <cstdlib>

#include "core/duration.hpp"
#include "core/log.hpp"
#include "core/timestamp.hpp"
#include "core/uuid.hpp"
#include "domain/enums.hpp"
#include "service/jwt.hpp"
#include "service/password.hpp"

namespace brivex {
namespace {

bool isFourDigits(std::string_view s) {
  if (s.size() != 4) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

void applyPinVariable(const char* name, std::string& target) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return;
  if (!isFourDigits(v)) {
    logf("{} dört rakamdan oluşmalı; varsayılan PIN kullanılıyor", name);
    return;
  }
  target = v;
}

// Reads the claims we know; a field of the wrong type makes the token
// malformed, as a strict decoder would.
Result<Claims> claimsFromJSON(const nlohmann::json& j) {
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
  bool ok = text("user_id", c.userId) && text("name", c.name) && text("role", c.role) &&
            text("iss", c.issuer) && text("sub", c.subject) && text("jti", c.id) &&
            number("exp", c.expiresAt) && number("nbf", c.notBefore) &&
            number("iat", c.issuedAt);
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
  if (!ok) return fail("token is malformed: could not JSON decode claim");
  return c;
}

}  // namespace

nlohmann::ordered_json toJSON(const Claims& c) {
  nlohmann::ordered_json j;
  j["user_id"] = c.userId;
  j["name"] = c.name;
  j["role"] = c.role;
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
  j["expires_at"] = p.expiresAt;
  return j;
}

DefaultUserPins DefaultUserPins::fromEnvironment() {
  DefaultUserPins p;
  applyPinVariable("BRIVEX_ADMIN_PIN", p.admin);
  applyPinVariable("BRIVEX_WAITER_PIN", p.waiter);
  applyPinVariable("BRIVEX_KITCHEN_PIN", p.kitchen);
  return p;
}

AuthService::AuthService(std::shared_ptr<UserRepository> users, config::JWTConfig jwt)
    : users_(std::move(users)), jwt_(std::move(jwt)) {}

Result<LoginResult> AuthService::LoginWithPIN(const std::string& pin) {
  auto all = users_->GetAll();
  if (!all) return wrapErr(all.error(), "kullanıcılar sorgulanamadı");
  for (auto& user : *all) {
    if (!password::matches(user.pin, pin)) continue;
    auto pair = generateTokenPair(user);
    if (!pair) return wrapErr(pair.error(), "token oluşturulamadı");
    return LoginResult{std::move(user), std::move(*pair)};
  }
  return fail("geçersiz PIN");
}

Result<TokenPair> AuthService::generateTokenPair(const User& user) {
  const Timestamp now = Timestamp::now();
  auto wholeSeconds = [&](int64_t plusNanos) {
    int64_t n = now.unixNanos() + plusNanos;
    int64_t s = n / kNanosPerSecond;
    return n % kNanosPerSecond < 0 ? s - 1 : s;  // cut down, also before 1970
  };
  Claims c;
  c.userId = user.id;
  c.name = user.name;
  c.role = user.role;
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

  c.expiresAt = wholeSeconds(jwt_.refreshExpiry);
  auto refresh = jwt::sign(header, toJSON(c), jwt_.secret);
  if (!refresh) return std::unexpected(refresh.error());
  pair.refreshToken = std::move(*refresh);
  return pair;
}

Result<Claims> AuthService::ValidateToken(const std::string& token) {
  const std::string& secret = jwt_.secret;
  auto decoded = jwt::verify(token, [&](const nlohmann::json& header) -> Result<std::string> {
    std::string alg;
    if (auto it = header.find("alg"); it != header.end() && it->is_string()) alg = *it;
    if (!jwt::isHmacAlgorithm(alg)) return fail("beklenmeyen imzalama metodu: " + alg);
    return secret;
  });
  if (!decoded) return wrapErr(decoded.error(), "token geçersiz");
  auto claims = claimsFromJSON(decoded->payload);
  if (!claims) return wrapErr(claims.error(), "token geçersiz");
  return claims;
}

Result<TokenPair> AuthService::RefreshToken(const std::string& refreshToken) {
  auto claims = ValidateToken(refreshToken);
  if (!claims) return std::unexpected(claims.error());
  auto user = users_->GetByID(claims->userId);
  if (!user) return wrapErr(user.error(), "kullanıcı bulunamadı");
  return generateTokenPair(*user);
}

Result<User> AuthService::CreateUser(const std::string& name, const std::string& pin,
                                     const std::string& role) {
  // Check and insert under one lock, so two creations with one PIN cannot
  // both pass the check.
  std::lock_guard lock(createMu_);
  auto all = users_->GetAll();
  if (!all) return wrapErr(all.error(), "PIN kontrol hatası");
  for (const auto& u : *all) {
    if (password::matches(u.pin, pin)) return fail("bu PIN zaten kullanılıyor");
  }
  auto hash = password::hash(pin);
  if (!hash) return wrapErr(hash.error(), "PIN hash hatası");
  User user;
  user.id = newUUID();
  user.name = name;
  user.pin = std::move(*hash);
  user.role = role;
  user.isActive = true;
  if (auto st = users_->Create(user); !st) return wrapErr(st.error(), "kullanıcı oluşturulamadı");
  return user;
}

Result<std::vector<User>> AuthService::GetAllUsers() { return users_->GetAll(); }

Result<User> AuthService::UpdateUser(const std::string& id, const std::string& name,
                                     const std::string& pin, const std::string& role) {
  auto user = users_->GetByID(id);
  if (!user) return std::unexpected(user.error());
  if (!name.empty()) user->name = name;
  if (!pin.empty()) {
    auto hash = password::hash(pin);
    if (!hash) return wrapErr(hash.error(), "PIN hash hatası");
    user->pin = std::move(*hash);
  }
  if (!role.empty()) user->role = role;
  if (auto st = users_->Update(*user); !st) return wrapErr(st.error(), "kullanıcı güncellenemedi");
  return user;
}

Status AuthService::DeleteUser(const std::string& id) { return users_->Delete(id); }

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
