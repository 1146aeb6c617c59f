/*
 * Implements compact JWS tokens signed with HMAC. Unpadded base64url encoding and decoding sit
 * under both sign() and verify(). sign() hashes the two encoded segments with the digest named by
 * "alg" and appends the encoded MAC. verify() reverses this in a fixed order: segment split,
 * header and payload decode, algorithm name check, key choice, HMAC comparison, and only then the
 * time claims. Claim errors can therefore appear only for a token whose signature matched.
 */
#include "service/jwt.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <cmath>
#include <functional>

#include <fmt/format.h>

#include "core/timestamp.hpp"

namespace brivex::jwt {
namespace {

// The URL-safe alphabet: '-' and '_' take the places that '+' and '/' have in standard base64.
// decodeChar below is its exact inverse.
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Returns -1 for anything outside the alphabet, '=' padding included, and the decoder turns that
// into a refusal.
int decodeChar(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

// Maps only the three HMAC names to OpenSSL digests. A null result is how isHmacAlgorithm and hmac
// reject every other name.
const EVP_MD* digestFor(std::string_view alg) {
  if (alg == "HS256") return EVP_sha256();
  if (alg == "HS384") return EVP_sha384();
  if (alg == "HS512") return EVP_sha512();
  return nullptr;
}

// NumericDate claims may be integers or fractions; like the usual JWT
// libraries we keep whole seconds (truncated).
Result<std::optional<int64_t>> numericDate(const nlohmann::json& payload, const char* key) {
  // A missing or null claim means "not present". Strings, booleans and other non-numbers are
  // malformed.
  auto it = payload.find(key);
  if (it == payload.end() || it->is_null()) return std::optional<int64_t>{};
  if (!it->is_number()) return fail(std::string("token is malformed: invalid ") + key + " claim");
  if (it->is_number_integer()) return std::optional<int64_t>{it->get<int64_t>()};
  double v = it->get<double>();
  // Fractions are allowed only within ±9.0e15, which is below 2^53, the range where a double holds
  // whole numbers exactly. std::trunc rounds toward zero, so 100.9 gives 100 and -1.5 gives -1.
  if (!std::isfinite(v) || std::fabs(v) > 9.0e15) {
    return fail(std::string("token is malformed: invalid ") + key + " claim");
  }
  return std::optional<int64_t>{static_cast<int64_t>(std::trunc(v))};
}

}  // namespace

std::string base64UrlEncode(std::string_view bytes) {
  std::string out;
  // Reserves enough for padded output. The actual result drops the padding: 1 trailing byte gives
  // 2 characters and 2 give 3.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t n = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  size_t rest = bytes.size() - i;
  if (rest == 1) {
    uint32_t n = uint8_t(bytes[i]) << 16;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
  } else if (rest == 2) {
    uint32_t n = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
  }
  return out;
}

Result<std::string> base64UrlDecode(std::string_view text) {
  // Encoded text never has a length of 4k+1, because one leftover character carries only 6 bits,
  // less than a byte.
  if (text.size() % 4 == 1) return fail("illegal base64 data");
  std::string out;
  out.reserve(text.size() * 3 / 4);
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    int v = decodeChar(c);
    if (v < 0) return fail("illegal base64 data");
    // Only the low 14 bits of acc are ever read, so the bits shifted off the top of the 32-bit
    // value are harmless.
    acc = (acc << 6) | uint32_t(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += char((acc >> bits) & 0xFF);
    }
  }
  // Leftover bits must be zero, so every token has exactly one spelling.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return fail("illegal base64 data");
  return out;
}

bool isHmacAlgorithm(std::string_view alg) { return digestFor(alg) != nullptr; }

bool isKnownAlgorithm(std::string_view alg) {
  static constexpr std::array<std::string_view, 14> kKnown = {
      "HS256", "HS384", "HS512", "RS256", "RS384", "RS512", "PS256",
      "PS384", "PS512", "ES256", "ES384", "ES512", "EdDSA", "none"};
  for (auto k : kKnown) {
    if (k == alg) return true;
  }
  return false;
}

Result<std::string> hmac(std::string_view alg, std::string_view key, std::string_view data) {
  const EVP_MD* md = digestFor(alg);
  if (md == nullptr) return fail(fmt::format("signing method {} is not HMAC", alg));
  std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
  unsigned int len = 0;
  // A NUL key pointer is refused by some OpenSSL builds even with length 0.
  static const unsigned char kEmpty = 0;
  // HMAC writes len, which is the digest size: 32 bytes for HS256, 48 for HS384 and 64 for HS512.
  const void* keyPtr = key.empty() ? static_cast<const void*>(&kEmpty) : key.data();
  if (HMAC(md, keyPtr, static_cast<int>(key.size()),
           reinterpret_cast<const unsigned char*>(data.data()), data.size(), mac.data(),
           &len) == nullptr) {
    return fail("HMAC hesaplanamadı");
  }
  return std::string(reinterpret_cast<const char*>(mac.data()), len);
}

Result<std::string> sign(const nlohmann::ordered_json& header,
                         const nlohmann::ordered_json& payload, std::string_view key) {
  auto algIt = header.find("alg");
  if (algIt == header.end() || !algIt->is_string()) return fail("token header has no alg");
  std::string alg = algIt->get<std::string>();
  // dump() writes compact JSON in the ordered_json insertion order, so the signed bytes follow the
  // caller's key order exactly.
  std::string signingInput = base64UrlEncode(header.dump()) + "." + base64UrlEncode(payload.dump());
  // A non-HMAC "alg" fails inside hmac, so sign never produces a token for another algorithm.
  auto mac = hmac(alg, key, signingInput);
  if (!mac) return std::unexpected(mac.error());
  return signingInput + "." + base64UrlEncode(*mac);
}

Result<Decoded> verify(std::string_view token, const KeyFunc& keyFunc, Timestamp now) {
  size_t d1 = token.find('.');
  size_t d2 = d1 == std::string_view::npos ? d1 : token.find('.', d1 + 1);
  // Requires exactly two dots: "a.b" fails because there is no second dot, and "a.b.c.d" fails
  // because there is a third. Empty segments pass this check, but an empty header then fails as
  // JSON.
  if (d2 == std::string_view::npos || token.find('.', d2 + 1) != std::string_view::npos) {
    return fail("token is malformed: token contains an invalid number of segments");
  }
  std::string_view h64 = token.substr(0, d1);
  std::string_view p64 = token.substr(d1 + 1, d2 - d1 - 1);
  std::string_view s64 = token.substr(d2 + 1);

  Decoded out;
  auto hBytes = base64UrlDecode(h64);
  if (!hBytes) return fail("token is malformed: could not base64 decode header");
  // Parsing with exceptions disabled returns a discarded value instead of throwing, and the check
  // below catches it.
  out.header = nlohmann::json::parse(*hBytes, nullptr, false);
  if (out.header.is_discarded() || !out.header.is_object()) {
    return fail("token is malformed: could not JSON decode header");
  }
  auto pBytes = base64UrlDecode(p64);
  if (!pBytes) return fail("token is malformed: could not base64 decode claim");
  out.payload = nlohmann::json::parse(*pBytes, nullptr, false);
  if (out.payload.is_discarded() || !out.payload.is_object()) {
    return fail("token is malformed: could not JSON decode claim");
  }

  auto algIt = out.header.find("alg");
  std::string alg = algIt != out.header.end() && algIt->is_string() ? algIt->get<std::string>() : "";
  // A missing or non-string "alg" becomes "", which is not a known name, so the token is refused
  // before keyFunc runs.
  if (!isKnownAlgorithm(alg)) {
    return fail(fmt::format("token is unverifiable: signing method ({}) is unavailable", alg));
  }
  auto key = keyFunc(out.header);
  if (!key) return wrapErr(key.error(), "token is unverifiable: error while executing keyfunc");
  // Only an HMAC algorithm can pass the key choice with a secret, but never
  // trust the key function to have enforced that.
  if (!isHmacAlgorithm(alg)) return fail("token signature is invalid: signing method unsupported");

  auto sig = base64UrlDecode(s64);
  if (!sig) return fail("token is malformed: could not base64 decode signature");
  // The MAC covers the raw header.payload text as received, not a re-encoding. Any change to the
  // token's bytes therefore changes the expected signature.
  std::string signingInput(token.substr(0, d2));
  auto expected = hmac(alg, *key, signingInput);
  if (!expected) return std::unexpected(expected.error());
  // The lengths are compared first because CRYPTO_memcmp compares a fixed number of bytes. Only
  // the content comparison runs in constant time.
  if (sig->size() != expected->size() ||
      CRYPTO_memcmp(sig->data(), expected->data(), expected->size()) != 0) {
    return fail("token signature is invalid: signature is invalid");
  }

  auto exp = numericDate(out.payload, "exp");
  if (!exp) return std::unexpected(exp.error());
  auto nbf = numericDate(out.payload, "nbf");
  if (!nbf) return std::unexpected(nbf.error());
  // "iat" is only type-checked. A malformed value still refuses the token, but its time is never
  // compared.
  if (auto iat = numericDate(out.payload, "iat"); !iat) return std::unexpected(iat.error());

  // Whole-second claims against the clock: now < exp holds exactly when the
  // current whole second lies before exp, so a token expires at its second.
  const int64_t nowSeconds = now.unixSeconds();
  // For example, with exp = 100 and now at 100.7 s, nowSeconds is 100, so the token counts as
  // expired. With nbf = 100, that same moment is already valid.
  if (exp->has_value() && nowSeconds >= **exp) {
    return fail("token has invalid claims: token is expired");
  }
  if (nbf->has_value() && nowSeconds < **nbf) {
    return fail("token has invalid claims: token is not valid yet");
  }
  return out;
}

}  // namespace brivex::jwt
