/*
 * Decodes and encodes UTF-8 one code point at a time. length, substr and prefix are all built on
 * decode, so they count an invalid byte as one code point, just as decode steps over it.
 */
#include "core/utf8.hpp"

namespace brivex::utf8 {

char32_t decode(std::string_view s, size_t& pos) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  // pos must be below s.size(); this byte is read without a bounds check.
  unsigned char c = byte(pos);
  if (c < 0x80) {
    ++pos;
    return c;
  }
  size_t need;
  char32_t cp;
  char32_t min;
  // C0, C1 and F5-FF never start a valid sequence, nor do continuation bytes 80-BF, so all of them
  // fall to the else branch.
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1, cp = c & 0x1F, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2, cp = c & 0x0F, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3, cp = c & 0x07, min = 0x10000;
  } else {
    ++pos;
    return 0xFFFD;
  }
  // The last continuation byte sits at pos + need and must lie inside s; a truncated tail yields
  // U+FFFD one byte at a time.
  if (pos + need >= s.size()) {
    ++pos;
    return 0xFFFD;
  }
  for (size_t i = 1; i <= need; ++i) {
    unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // Rejects overlong forms (E0 80 80 decodes to 0, below 0x800), values past U+10FFFF and UTF-16
  // surrogates.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return 0xFFFD;
  }
  pos += need + 1;
  return cp;
}

void append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    // Example: U+00E7 gives 0xC0 | 3 = C3 and 0x80 | 0x27 = A7.
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

size_t length(std::string_view s) {
  size_t n = 0;
  for (size_t pos = 0; pos < s.size(); ++n) decode(s, pos);
  return n;
}

std::string substr(std::string_view s, size_t start, size_t n) {
  size_t pos = 0, i = 0;
  while (pos < s.size() && i < start) {
    decode(s, pos);
    ++i;
  }
  size_t begin = pos;
  // A start past the end leaves begin at s.size(), so the result is an empty string.
  for (i = 0; pos < s.size() && i < n; ++i) decode(s, pos);
  return std::string(s.substr(begin, pos - begin));
}

std::string prefix(std::string_view s, size_t n) { return substr(s, 0, n); }

}  // namespace brivex::utf8
