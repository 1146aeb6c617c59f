#include "printing/escpos_encoder.hpp"

#include "core/utf8.hpp"

namespace brivex {
namespace {

struct TurkishLetter {
  char32_t cp;
  uint8_t byte;
};

// ISO 8859-9 positions; Windows-1254 agrees for these twelve letters.
constexpr TurkishLetter kTurkishLetters[] = {
    {U'Ğ', 0xD0}, {U'ğ', 0xF0}, {U'İ', 0xDD}, {U'ı', 0xFD}, {U'Ş', 0xDE}, {U'ş', 0xFE},
    {U'Ö', 0xD6}, {U'ö', 0xF6}, {U'Ü', 0xDC}, {U'ü', 0xFC}, {U'Ç', 0xC7}, {U'ç', 0xE7},
};

enum class Mode { kUTF8, kUTF8v2, kUTF8v3, kSingleByte };

// A text byte the printer could take as a command (ESC, GS, FS, DLE, the
// line controls, DEL) goes out as a space: text never drives the printer,
// and a space keeps the laid-out columns.
uint8_t textByte(uint8_t b) { return b < 0x20 || b == 0x7F ? ' ' : b; }

Mode parseMode(std::string_view mode) {
  if (mode == kModeUTF8) return Mode::kUTF8;
  if (mode == kModeUTF8v2) return Mode::kUTF8v2;
  if (mode == kModeUTF8v3) return Mode::kUTF8v3;
  return Mode::kSingleByte;
}

}  // namespace

uint8_t latin5Byte(char32_t cp) {
  if (cp < 0x80) return static_cast<uint8_t>(cp);
  for (const auto& letter : kTurkishLetters) {
    if (letter.cp == cp) return letter.byte;
  }
  if (cp <= 0xFF) return static_cast<uint8_t>(cp);
  return '?';
}

std::vector<uint8_t> encodeESCPOS(const std::vector<std::string>& lines, std::string_view mode,
                                  uint8_t codePage) {
  const Mode m = parseMode(mode);
  size_t size = 2 + 5 + 4 + 3;
  for (const auto& line : lines) size += line.size() + 1;
  std::vector<uint8_t> out;
  out.reserve(size);

  out.insert(out.end(), {0x1B, 0x40});
  switch (m) {
    case Mode::kUTF8: out.insert(out.end(), {0x1C, 0x26, 0x1C, 0x43, 0xFF}); break;
    case Mode::kUTF8v2: out.insert(out.end(), {0x1B, 0x74, 0xFF}); break;
    case Mode::kUTF8v3: break;
    case Mode::kSingleByte: out.insert(out.end(), {0x1B, 0x74, codePage}); break;
  }
  for (const auto& whole : lines) {
    const bool large = isLargeLine(whole);
    const std::string_view line = large ? std::string_view(whole).substr(1) : std::string_view(whole);
    if (large) out.insert(out.end(), {0x1D, 0x21, 0x11});
    if (m == Mode::kSingleByte) {
      // One byte per code point keeps the laid-out columns on paper.
      for (size_t pos = 0; pos < line.size();) out.push_back(textByte(latin5Byte(utf8::decode(line, pos))));
    } else {
      for (char c : line) out.push_back(textByte(static_cast<uint8_t>(c)));
    }
    out.push_back(0x0A);
    if (large) out.insert(out.end(), {0x1D, 0x21, 0x00});
  }
  out.insert(out.end(), {0x0A, 0x0A, 0x0A, 0x0A});
  out.insert(out.end(), {0x1D, 0x56, 0x01});
  return out;
}

}  // namespace brivex
