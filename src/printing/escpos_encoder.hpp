#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brivex {

// The character modes a thermal printer can be driven in. Any other text,
// "gdi" and the empty one included, encodes like kModeWin1254.
inline constexpr std::string_view kModeUTF8 = "utf8";
inline constexpr std::string_view kModeUTF8v2 = "utf8v2";
inline constexpr std::string_view kModeUTF8v3 = "utf8v3";
inline constexpr std::string_view kModeWin1254 = "win1254";
inline constexpr std::string_view kModeGDI = "gdi";

// A line that starts with this byte prints twice as wide and tall (half as
// many columns): the encoder sends GS ! 0x11 before it and GS ! 0 after, the
// raster path draws it at double size. The mark itself never prints.
inline constexpr char kLargeLineMark = '\x0e';
inline constexpr size_t kLargeLineWidth = 21;
inline bool isLargeLine(std::string_view line) { return !line.empty() && line.front() == kLargeLineMark; }

// Latin-5 byte of a code point for the single-byte modes: ASCII as is, the
// twelve Turkish letters at their ISO 8859-9 positions, other code points up
// to U+00FF at their Latin-1 position, everything else '?'.
uint8_t latin5Byte(char32_t cp);

// ESC @, the mode's preamble (ESC t codePage in the single-byte modes), each
// line followed by LF, four LF, partial cut. No byte of the lines' text is
// below 0x20 or DEL: such a byte (a control a note may carry) is sent as a
// space, so only the encoder's own commands reach the printer. Never fails; mode names are
// compared exactly. Safe to call concurrently.
std::vector<uint8_t> encodeESCPOS(const std::vector<std::string>& lines, std::string_view mode,
                                  uint8_t codePage);

}  // namespace brivex
