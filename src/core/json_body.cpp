#include "core/json_body.hpp"

namespace brivex {
namespace {
// The dumped text holds these bytes only inside strings, so a plain pass is safe.
std::string escapeHTML(const std::string& in) {
  std::string out;
  out.reserve(in.size() + 16);
  for (size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    switch (c) {
      case '<': out += "\\u003c"; break;
      case '>': out += "\\u003e"; break;
      case '&': out += "\\u0026"; break;
      default:
        // U+2028 / U+2029 are E2 80 A8 / E2 80 A9.
        if (static_cast<unsigned char>(c) == 0xE2 && i + 2 < in.size() &&
            static_cast<unsigned char>(in[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(in[i + 2]) == 0xA8 ||
             static_cast<unsigned char>(in[i + 2]) == 0xA9)) {
          out += static_cast<unsigned char>(in[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
          // Skips the two bytes already replaced; the i + 2 < size test above means a truncated E2
          // 80 at the very end is copied as is.
          i += 2;
        } else {
          out.push_back(c);
        }
    }
  }
  return out;
}
}  // namespace

std::string encodeJSON(const nlohmann::json& value) {
  // Indent -1 gives the compact form, false keeps non-ASCII as raw UTF-8 (so U+2028/2029 reach
  // escapeHTML as bytes), and replace writes U+FFFD for invalid UTF-8 instead of throwing.
  return escapeHTML(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::string encodeJSON(const nlohmann::ordered_json& value) {
  return escapeHTML(
      value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

bool jsonDepthWithin(std::string_view text, int maxDepth) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      if (c == '\\') {
        // Example: in "a\"[" the quote after the backslash is skipped, so the '[' is still inside
        // the string and does not count.
        ++i;  // the escaped byte cannot end the string
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"': inString = true; break;
      case '[':
      case '{':
        // Example with maxDepth 2: [[[ fails at the third '[', while [[]][[]] passes because each
        // ']' lowers the count again.
        if (++depth > maxDepth) return false;
        break;
      case ']':
      case '}':
        // Closers at depth 0 are ignored, so a leading ]]] cannot push the count below zero and
        // allow deeper nesting later.
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  // An unterminated string swallows the rest of the text, so no bracket after its opening quote is
  // counted.
  return true;
}

}  // namespace brivex
