#include "core/text_clean.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

#include "core/csv_cell.hpp"

namespace brivex {
namespace {

// Shows control and invisible bytes in a failure message.
std::string visible(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c < 0x20 || c >= 0x7F) {
      out += fmt::format("\\x{:02X}", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

TEST(TextClean, RemovesWhatCouldDriveAPrinterOrHideText) {
  struct Case {
    std::string in;
    std::string want;
  } cases[] = {
      {"Acısız, bol soğan", "Acısız, bol soğan"},
      {"  Masa 4  ", "Masa 4"},
      // Printer commands: ESC p (drawer), GS V (cut), ESC @ (reset).
      {std::string("a\x1Bp\x00\x19\xFA" "b", 7), "apb"},
      {"\x1D" "V\x01kes", "Vkes"},
      {"\x1B@reset", "@reset"},
      {"DEL\x7Fx", "DELx"},
      // Tab and line breaks become one space each, so a name stays one line.
      {"Köfte\tPilav", "Köfte Pilav"},
      {"Ayran\r\n=1+1", "Ayran =1+1"},
      {"a\n\rb\r\rc", "a  b  c"},
      {"a\vb\fc", "a b c"},
      {"a\u0085b\u2028c\u2029d", "a b c d"},
      {"\r\n\t Çay \t", "Çay"},
      // C1 controls.
      {"a\u0080b\u009Bc\u009F", "abc"},
      // Bidi embeddings, overrides, isolates and marks.
      {"\u202Egnp.exe", "gnp.exe"},
      {"a\u202Ab\u202Bc\u202Cd\u202De", "abcde"},
      {"\u2066x\u2067y\u2068z\u2069", "xyz"},
      {"a\u200Eb\u200Fc\u061Cd", "abcd"},
      // Zero-width characters and the byte order mark.
      {"Ku\u200Bne\u200Cfe\u200D", "Kunefe"},
      {"\uFEFFSu\u2060\u2064", "Su"},
      // Invalid UTF-8 goes; a real U+FFFD stays.
      {"a\xFF" "b\xC3" "c\xE2\x82", "abc"},
      {"\xC0\xAF", ""},
      {"a\uFFFDb", "a\uFFFDb"},
      // Unicode spaces are trimmed at the ends, kept inside.
      {"\u00A0\u3000Çay\u00A0Bardak\u2003", "Çay\u00A0Bardak"},
      {"\u200B \u200B", ""},
      // Letters, emoji and punctuation stay.
      {"İĞÜŞÖÇ ığüşöç 😀 €5 #3", "İĞÜŞÖÇ ığüşöç 😀 €5 #3"},
      {"", ""},
  };
  for (const auto& c : cases) {
    const std::string got = text::clean(c.in);
    EXPECT_EQ(got, c.want) << visible(c.in) << " → " << visible(got);
    EXPECT_EQ(text::clean(got), got) << "cleaning twice changes " << visible(c.in);
  }
}

TEST(TextClean, FieldRefusesEmptyAndOverlongAfterCleaning) {
  struct Case {
    std::string in;
    size_t max;
    bool required;
    std::string wantText;   // when accepted
    std::string wantError;  // when refused
  } cases[] = {
      {"  Bahçe 1 ", 10, true, "Bahçe 1", ""},
      {"\x1B\t \u200B", 10, true, "", "masa adı boş olamaz"},
      {"", 10, false, "", ""},
      {"şşşşşşşşşş", 10, true, "şşşşşşşşşş", ""},  // ten code points, twenty bytes
      {"şşşşşşşşşşş", 10, true, "", "masa adı en fazla 10 karakter olabilir"},
      // Removed characters do not count against the limit.
      {"\u200Bşşşşşşşşşş\u200B\x1B", 10, true, "şşşşşşşşşş", ""},
  };
  for (const auto& c : cases) {
    auto got = text::field(c.in, "masa adı", c.max, c.required);
    if (c.wantError.empty()) {
      ASSERT_TRUE(got.has_value()) << visible(c.in) << ": " << got.error().message();
      EXPECT_EQ(*got, c.wantText) << visible(c.in);
    } else {
      ASSERT_FALSE(got.has_value()) << visible(c.in);
      EXPECT_EQ(got.error().message(), c.wantError) << visible(c.in);
      EXPECT_EQ(got.error().kind(), ErrorKind::kInvalidInput) << visible(c.in);
    }
  }
}

TEST(CsvCell, TypedTextCannotBecomeAFormulaOrANewRow) {
  struct Case {
    std::string in;
    std::string neutralised;
    std::string quoted;  // with ',' as separator
    std::string bare;
  } cases[] = {
      {"Künefe", "Künefe", "Künefe", "Künefe"},
      {"=HYPERLINK(\"http://x\",\"a\")", "'=HYPERLINK(\"http://x\",\"a\")",
       "\"'=HYPERLINK(\"\"http://x\"\",\"\"a\"\")\"", "'=HYPERLINK(\"http://x\",\"a\")"},
      {"+90 555", "'+90 555", "'+90 555", "'+90 555"},
      {"-1 porsiyon", "'-1 porsiyon", "'-1 porsiyon", "'-1 porsiyon"},
      {"@SUM(A1)", "'@SUM(A1)", "'@SUM(A1)", "'@SUM(A1)"},
      {"\tx", "'\tx", "'\tx", "' x"},
      {"\rx", "'\rx", "\"'\rx\"", "' x"},
      // A row cannot be split by a line break inside a value.
      {"Ali\r\nVeli", "Ali\r\nVeli", "\"Ali\r\nVeli\"", "Ali  Veli"},
      {"a,b", "a,b", "\"a,b\"", "a,b"},
      // A name that already starts with "'" before a formula gets one more,
      // so reading back gives exactly what was written.
      {"'=x", "''=x", "''=x", "''=x"},
      {"'x", "'x", "'x", "'x"},
      {"x=1", "x=1", "x=1", "x=1"},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(csv::neutralise(c.in), c.neutralised) << visible(c.in);
    EXPECT_EQ(csv::quoted(c.in, ','), c.quoted) << visible(c.in);
    EXPECT_EQ(csv::bare(c.in), c.bare) << visible(c.in);
    EXPECT_EQ(csv::unneutralise(csv::neutralise(c.in)), c.in) << visible(c.in);
  }
}

}  // namespace
}  // namespace brivex
