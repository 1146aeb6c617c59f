/*
 * Hashes and checks bcrypt PINs through libxcrypt's reentrant crypt_rn, each call using its own
 * crypt_data buffer. Checking reuses the stored hash as the setting, so the stored salt and cost
 * are applied again, and then compares the result in constant time with OpenSSL's CRYPTO_memcmp.
 */
#include "service/password.hpp"

#include <crypt.h>
#include <openssl/crypto.h>

#include <memory>

namespace brivex::password {
namespace {

bool isBcryptPrefix(std::string_view h) {
  return h.size() == 60 && (h.starts_with("$2a$") || h.starts_with("$2b$") || h.starts_with("$2y$"));
}

}  // namespace

Result<std::string> hash(std::string_view secret, int cost) {
  if (secret.size() > kMaxBytes) return fail("bcrypt: password length exceeds 72 bytes");
  // A NUL byte would cut the C string passed to crypt_rn, so only part of the secret would be
  // hashed.
  if (secret.find('\0') != std::string_view::npos) return fail("bcrypt: password contains a NUL byte");
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  // A null random-bytes argument makes libxcrypt draw the salt from the OS.
  if (crypt_gensalt_rn("$2a$", static_cast<unsigned long>(cost), nullptr, 0, setting,
                       sizeof setting) == nullptr) {
    return fail("bcrypt: salt could not be generated");
  }
  auto data = std::make_unique<crypt_data>();
  std::string phrase(secret);
  const char* out = crypt_rn(phrase.c_str(), setting, data.get(), sizeof(crypt_data));
  // libxcrypt reports failure with a string that starts with '*', so that prefix is treated as an
  // error and never as a hash.
  if (out == nullptr || out[0] == '*') return fail("bcrypt: hashing failed");
  return std::string(out);
}

bool matches(std::string_view hash, std::string_view secret) {
  if (!isBcryptPrefix(hash)) return false;
  // These are the same checks hash makes, so a secret that could never have been hashed is
  // rejected before any work is done.
  if (secret.size() > kMaxBytes || secret.find('\0') != std::string_view::npos) return false;
  auto data = std::make_unique<crypt_data>();
  std::string phrase(secret);
  std::string setting(hash);
  const char* out = crypt_rn(phrase.c_str(), setting.c_str(), data.get(), sizeof(crypt_data));
  if (out == nullptr || out[0] == '*') return false;
  std::string_view computed(out);
  // Checking the length first keeps CRYPTO_memcmp from reading past the shorter string.
  return computed.size() == hash.size() &&
         CRYPTO_memcmp(computed.data(), hash.data(), hash.size()) == 0;
}

}  // namespace brivex::password
