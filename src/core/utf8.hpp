#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brivex::utf8 {

// Number of code points; an invalid byte counts as one (as a decoder that
// yields U+FFFD for it would).
size_t length(std::string_view s);
// The first n code points of s.
std::string prefix(std::string_view s, size_t n);
// Code points [start, start+n) of s.
std::string substr(std::string_view s, size_t start, size_t n);
// Decodes one code point at s[pos]; advances pos. Invalid input yields
// U+FFFD and advances one byte.
char32_t decode(std::string_view s, size_t& pos);
void append(std::string& out, char32_t cp);

}  // namespace brivex::utf8
