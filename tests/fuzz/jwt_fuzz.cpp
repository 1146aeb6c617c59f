// The token decoder. Two kinds of input, by the first byte:
//  - a token text, verified under a fixed key: refused with a reason or
//    accepted, and an accepted one must carry the key's signature;
//  - "header JSON\npayload JSON", signed here and verified, which reaches the
//    claim checks behind the signature: a token we signed ourselves is never
//    refused for its signature.
// Also base64url: whatever decodes encodes back to the same text.

#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.hpp"
#include "service/jwt.hpp"

using namespace brivex;

namespace {

constexpr std::string_view kKey = "fuzz-signing-key";

Result<std::string> keyFor(const nlohmann::json& header) {
  auto alg = header.find("alg");
  if (alg == header.end() || !alg->is_string() || !jwt::isHmacAlgorithm(alg->get<std::string>())) {
    return fail("unexpected signing method");
  }
  return std::string(kKey);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view text = fuzzText(data + 1, size - 1);

  if (auto bytes = jwt::base64UrlDecode(text)) {
    FUZZ_CHECK(jwt::base64UrlEncode(*bytes) == text, "base64url decodes only its own encoding");
  }

  if ((data[0] & 1) == 0) {
    auto decoded = jwt::verify(text, keyFor);
    if (decoded) {
      // Only a forged signature could get here; re-signing must agree.
      size_t last = text.rfind('.');
      auto mac = jwt::hmac(decoded->header["alg"].get<std::string>(), kKey, text.substr(0, last));
      FUZZ_CHECK(mac && jwt::base64UrlEncode(*mac) == text.substr(last + 1), "accepted tokens carry our signature");
    } else {
      FUZZ_CHECK(!decoded.error().message().empty(), "a refusal says why");
    }
    return 0;
  }

  size_t nl = text.find('\n');
  if (nl == std::string_view::npos) return 0;
  auto header = nlohmann::ordered_json::parse(text.substr(0, nl), nullptr, false);
  auto payload = nlohmann::ordered_json::parse(text.substr(nl + 1), nullptr, false);
  if (header.is_discarded() || payload.is_discarded() || !header.is_object() || !payload.is_object()) return 0;
  auto token = jwt::sign(header, payload, kKey);
  if (!token) return 0;  // no or unknown "alg"
  auto decoded = jwt::verify(*token, keyFor);
  if (!decoded) {
    const std::string& why = decoded.error().message();
    FUZZ_CHECK(why.find("signature is invalid") == std::string::npos, "our own signature verifies");
  }
  return 0;
}
