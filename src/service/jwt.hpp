#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/timestamp.hpp"

namespace brivex::jwt {

// Compact JWS tokens signed with HMAC (HS256, HS384, HS512), written over
// OpenSSL so that expiry and signature checks are ours to see.

// base64url without padding, as JWS segments use it.
std::string base64UrlEncode(std::string_view bytes);
// Strict inverse: refuses padding and characters outside the URL alphabet.
[[nodiscard]] Result<std::string> base64UrlDecode(std::string_view text);

// HMAC of data under key with the hash that a JWS algorithm name stands for
// ("HS256" → SHA-256 …). Fails for any algorithm outside the HMAC family.
[[nodiscard]] Result<std::string> hmac(std::string_view alg, std::string_view key,
                                       std::string_view data);

// Signs header (which must carry "alg") and payload as given, key order kept.
[[nodiscard]] Result<std::string> sign(const nlohmann::ordered_json& header,
                                       const nlohmann::ordered_json& payload,
                                       std::string_view key);

// True for HS256, HS384 and HS512.
bool isHmacAlgorithm(std::string_view alg);
// True for every JWS algorithm name we recognise (the HMAC family, RSA,
// RSA-PSS, ECDSA, EdDSA and "none"); an unknown name is refused before any
// key is chosen.
bool isKnownAlgorithm(std::string_view alg);

struct Decoded {
  nlohmann::json header;
  nlohmann::json payload;
};

// Chooses the verification key for a token's algorithm; an error refuses the
// token (e.g. an algorithm outside the HMAC family).
using KeyFunc = std::function<Result<std::string>(const nlohmann::json& header)>;

// Splits, decodes and verifies a token: three segments, a known algorithm,
// the key from keyFunc, an HMAC signature compared in constant time. Then the
// time claims against `now` (the current time unless given) without leeway:
// "exp" must lie strictly after now, "nbf" must not lie after now. "iat" is
// not checked. Errors are short English causes (the caller wraps them in its
// own text).
[[nodiscard]] Result<Decoded> verify(std::string_view token, const KeyFunc& keyFunc,
                                     Timestamp now = Timestamp::now());

}  // namespace brivex::jwt
