#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "config/config.hpp"
#include "core/error.hpp"
#include "domain/user.hpp"
#include "repository/user_repo.hpp"

namespace brivex {

// Token payload: our three claims, then the registered ones (left out of the
// JSON when empty), in this order.
struct Claims {
  std::string userId;
  std::string name;
  std::string role;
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
};
nlohmann::ordered_json toJSON(const TokenPair& p);

struct LoginResult {
  User user;
  TokenPair tokens;
};

// The initial PINs of the three default users: installation values, four
// digits each, all different. BRIVEX_ADMIN_PIN, BRIVEX_WAITER_PIN and
// BRIVEX_KITCHEN_PIN replace them at the first start.
struct DefaultUserPins {
  std::string admin = "1357";
  std::string waiter = "2468";
  std::string kitchen = "3579";

  // The built-in values with every valid (four-digit) variable applied; an
  // invalid one is reported in the log by name only, never by value.
  static DefaultUserPins fromEnvironment();
};

// PIN login, JWT pairs and staff records. PINs are kept as bcrypt hashes
// only. Thread-safe: the only state is configuration, plus a lock that makes
// the PIN-uniqueness check of CreateUser atomic with its insert.
class AuthService {
 public:
  AuthService(std::shared_ptr<UserRepository> users, config::JWTConfig jwt);

  // Walks the active users by name; the first whose hash matches wins.
  // Errors: "kullanıcılar sorgulanamadı: …", "geçersiz PIN",
  // "token oluşturulamadı: …".
  [[nodiscard]] Result<LoginResult> LoginWithPIN(const std::string& pin);
  // Accepts HS256/384/512 under the configured secret with exp/nbf checked
  // without leeway. Errors: "token geçersiz: …" (a non-HMAC algorithm gives
  // the cause "beklenmeyen imzalama metodu: <alg>"), "token doğrulanamadı".
  [[nodiscard]] Result<Claims> ValidateToken(const std::string& token);
  // Any valid token gives a fresh pair from the current user record.
  [[nodiscard]] Result<TokenPair> RefreshToken(const std::string& refreshToken);
  // Refuses a PIN an active user already has ("bu PIN zaten kullanılıyor").
  [[nodiscard]] Result<User> CreateUser(const std::string& name, const std::string& pin,
                                        const std::string& role);
  [[nodiscard]] Result<std::vector<User>> GetAllUsers();
  // Empty arguments keep the old values; the PIN is not checked for
  // uniqueness here.
  [[nodiscard]] Result<User> UpdateUser(const std::string& id, const std::string& name,
                                        const std::string& pin, const std::string& role);
  [[nodiscard]] Status DeleteUser(const std::string& id);
  // Creates Admin, Garson and Mutfak when the user table has no row at all.
  [[nodiscard]] Status EnsureDefaultAdmin();

  // Replaces the PINs EnsureDefaultAdmin uses (otherwise read from the
  // environment when it runs).
  void setDefaultPins(DefaultUserPins pins) { pins_ = std::move(pins); }

  [[nodiscard]] Result<TokenPair> generateTokenPair(const User& user);

 private:
  std::shared_ptr<UserRepository> users_;
  config::JWTConfig jwt_;
  std::optional<DefaultUserPins> pins_;
  std::mutex createMu_;
};

}  // namespace brivex
