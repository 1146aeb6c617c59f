/*
 * Pins the bytes that encodeESCPOS produces: whole streams for each character mode, the fallback
 * of unrecognised mode strings to win1254, and the text bytes of a single line in single-byte and
 * UTF-8 modes. Output is compared as hex strings so that failures print readably.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printing/escpos_encoder.hpp"

namespace brivex {
namespace {

using Bytes = std::vector<uint8_t>;

// Each byte becomes two uppercase hex digits, with spaces between bytes; for example {0x1B, 0x40}
// gives 1B 40.
std::string hex(const Bytes& b) {
  std::string out;
  for (uint8_t c : b) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    if (!out.empty()) out += ' ';
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

TEST(EscPos, WholeStreamsPerMode) {
  struct Case {
    std::string mode;
    uint8_t codePage;
    std::vector<std::string> lines;
    std::string want;
  } cases[] = {
      {"win1254", 35, {}, "1B 40 1B 74 23 0A 0A 0A 0A 1D 56 01"},
      {"utf8", 35, {"abc"}, "1B 40 1C 26 1C 43 FF 61 62 63 0A 0A 0A 0A 0A 1D 56 01"},
      {"utf8v2", 35, {"abc"}, "1B 40 1B 74 FF 61 62 63 0A 0A 0A 0A 0A 1D 56 01"},
      {"utf8v3", 35, {}, "1B 40 0A 0A 0A 0A 1D 56 01"},
      {"utf8v3", 35, {"", ""}, "1B 40 0A 0A 0A 0A 0A 0A 1D 56 01"},
      {"win1254", 35, {"Şiş"}, "1B 40 1B 74 23 DE 69 FE 0A 0A 0A 0A 0A 1D 56 01"},
      {"win1254", 13, {"Ğı", ""}, "1B 40 1B 74 0D D0 FD 0A 0A 0A 0A 0A 0A 1D 56 01"},
      {"utf8", 35, {"Şiş"}, "1B 40 1C 26 1C 43 FF C5 9E 69 C5 9F 0A 0A 0A 0A 0A 1D 56 01"},
  };
  // The cases show that an empty line list still gives four LFs before the cut. Each line adds its
  // text and one LF, so two empty utf8v3 lines give six LFs.
  for (const auto& c : cases) {
    EXPECT_EQ(hex(encodeESCPOS(c.lines, c.mode, c.codePage)), c.want) << c.mode;
  }
}

TEST(EscPos, UnknownModesEncodeLikeWin1254) {
  const std::vector<std::string> lines = {"Günaydın İstanbul", "€ é"};
  const Bytes want = encodeESCPOS(lines, "win1254", 35);
  // Mode names must match exactly, so a different letter case or a trailing space also falls back.
  for (std::string mode : {"gdi", "GDI", "", "cp857", "UTF8", "utf8 "}) {
    EXPECT_EQ(hex(encodeESCPOS(lines, mode, 35)), hex(want)) << "mode '" << mode << "'";
  }
}

// Text bytes of one line: the stream minus ESC @ + ESC t n before and the
// line's LF, four LF and the cut after.
Bytes singleByteText(const std::string& line) {
  Bytes all = encodeESCPOS({line}, "win1254", 35);
  // Five bytes are dropped in front: two for ESC @ and three for ESC t n. Eight are dropped at the
  // end: the line's LF, four more LFs and the three-byte cut.
  return Bytes(all.begin() + 5, all.end() - 8);
}
Bytes utf8Text(const std::string& line) {
  Bytes all = encodeESCPOS({line}, "utf8v3", 35);
  // utf8v3 streams have no ESC t n, so only the two bytes of ESC @ are dropped in front.
  return Bytes(all.begin() + 2, all.end() - 8);
}

TEST(EscPos, TextBytesOfSingleByteAndUTF8Modes) {
  struct Case {
    std::string line;
    std::string singleByte;
    std::string utf8;
  } cases[] = {
      {"ÇĞİÖŞÜ", "C7 D0 DD D6 DE DC", "C3 87 C4 9E C4 B0 C3 96 C5 9E C3 9C"},
      {"çğıöşü", "E7 F0 FD F6 FE FC", "C3 A7 C4 9F C4 B1 C3 B6 C5 9F C3 BC"},
      {"é", "E9", "C3 A9"},
      {"€", "3F", "E2 82 AC"},
      {"\xFF", "3F", "FF"},
      {"a\xC5", "61 3F", "61 C5"},  // truncated sequence: one "?" per bad byte
      // Latin-1 letters missing from Latin-5 share the Turkish letters' bytes.
      {"\u00D0\u00DD\u00DE\u00F0\u00FD\u00FE", "D0 DD DE F0 FD FE",
       "C3 90 C3 9D C3 9E C3 B0 C3 BD C3 BE"},
      // Controls in text go out as spaces, never as printer commands.
      {"x\x01~", "78 20 7E", "78 20 7E"},
      {std::string("\x1Bp\x00\x19\xFA", 5), "20 70 20 20 3F", "20 70 20 20 FA"},
      {"a\x1D" "V\x01" "b\x7F", "61 20 56 20 62 20", "61 20 56 20 62 20"},
      {"😀", "3F", "F0 9F 98 80"},
  };
  // One control-character literal is split so that the b after \x01 is not read as part of that
  // hex escape. The length-5 std::string keeps its embedded NUL.
  for (const auto& c : cases) {
    EXPECT_EQ(hex(singleByteText(c.line)), c.singleByte) << c.line;
    EXPECT_EQ(hex(utf8Text(c.line)), c.utf8) << c.line;
  }
}

TEST(EscPos, SingleByteKeepsOneBytePerColumn) {
  const std::string line = "İskender Kebap (Ş) ............ 250.00 TL";
  // The line has 41 characters but 43 UTF-8 bytes, because İ and Ş take two bytes each. Keeping
  // one byte per character keeps the columns aligned.
  EXPECT_EQ(singleByteText(line).size(), 41u);
}

}  // namespace
}  // namespace brivex
