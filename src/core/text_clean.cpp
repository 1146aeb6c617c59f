#include "core/text_clean.hpp"

#include <fmt/format.h>

#include "core/utf8.hpp"

namespace brivex::text {
namespace {

bool breaksLine(char32_t c) {
  return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == 0x85 || c == 0x2028 ||
         c == 0x2029;
}

// Code points with no glyph of their own that a printer would obey as a
// command or a screen would use to reorder or hide text.
bool isDropped(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;  // C0, DEL, C1
  if (c == 0x200E || c == 0x200F || c == 0x061C) return true;  // LRM, RLM, ALM
  if (c >= 0x202A && c <= 0x202E) return true;                 // embeddings, overrides
  if (c >= 0x2066 && c <= 0x2069) return true;                 // isolates
  if (c >= 0x200B && c <= 0x200D) return true;                 // zero width space, ZWNJ, ZWJ
  if (c >= 0x2060 && c <= 0x2064) return true;                 // word joiner, invisible operators
  return c == 0xFEFF;
}

bool isSpace(char32_t c) {
  return c == ' ' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

}  // namespace

std::string clean(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  // Byte length of `out` up to the end of its last non-space code point.
  size_t keep = 0;
  bool leading = true;
  for (size_t pos = 0; pos < s.size();) {
    const size_t start = pos;
    char32_t c = utf8::decode(s, pos);
    // decode() answers U+FFFD for one bad byte; a real U+FFFD takes three.
    if (c == 0xFFFD && pos - start == 1) continue;
    // CR LF is one line break, so one space.
    if (c == '\r' && pos < s.size() && s[pos] == '\n') continue;
    if (breaksLine(c)) c = ' ';
    if (isDropped(c)) continue;
    if (isSpace(c)) {
      if (leading) continue;
      utf8::append(out, c);
      continue;
    }
    leading = false;
    utf8::append(out, c);
    keep = out.size();
  }
  out.resize(keep);
  return out;
}

Result<std::string> field(std::string_view s, std::string_view label, size_t maxLength, bool required) {
  std::string out = clean(s);
  if (required && out.empty()) return invalid(fmt::format("{} boş olamaz", label));
  if (utf8::length(out) > maxLength) return invalid(fmt::format("{} en fazla {} karakter olabilir", label, maxLength));
  return out;
}

}  // namespace brivex::text
