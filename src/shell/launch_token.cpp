/*
 * Makes a fresh launch token from 32 bytes of OpenSSL randomness written as lowercase hex, and
 * compares tokens with OpenSSL's constant-time memory compare.
 */
#include "shell/launch_token.hpp"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace brivex::shell {

std::string newLaunchToken() {
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof(bytes)) != 1) {
    // Without randomness the bridge would be open to any local page.
    throw std::runtime_error("rastgele anahtar üretilemedi");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    // High nibble first, so byte 0xa3 becomes "a3".
    out += kHex[b >> 4];
    out += kHex[b & 0x0f];
  }
  return out;
}

bool tokenEquals(std::string_view a, std::string_view b) {
  // An empty token never matches, even another empty one.
  if (a.size() != b.size() || a.empty()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace brivex::shell
