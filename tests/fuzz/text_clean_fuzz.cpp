// The text cleaner and the CSV cell guard: whatever bytes a note or name
// carries, the cleaned text is valid UTF-8 with no control, bidi or
// zero-width character, trimmed, and cleaning again changes nothing; a
// neutralised cell never starts a formula and reads back as written.

#include <cstdint>
#include <string>

#include "core/csv_cell.hpp"
#include "core/text_clean.hpp"
#include "core/utf8.hpp"
#include "fuzz/fuzz_check.hpp"

using namespace brivex;

namespace {

// Code points that `text::clean` must never leave behind: C0 and C1 controls with DEL, bidi marks,
// embeddings and isolates, zero-width characters, the byte-order mark, and the line and paragraph
// separators.
bool forbidden(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x200E || c == 0x200F || c == 0x061C ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || (c >= 0x200B && c <= 0x200D) ||
         (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF || c == 0x2028 || c == 0x2029;
}

// Space characters that trimming must strip from both ends; ones inside the text may stay.
bool edgeSpace(char32_t c) { return c == ' ' || c == 0xA0 || c == 0x3000 || (c >= 0x2000 && c <= 0x200A); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in = fuzzText(data, size);
  const std::string out = text::clean(in);
  FUZZ_CHECK(out.size() <= in.size(), "cleaning never lengthens the text");
  char32_t first = 0, last = 0;
  for (size_t pos = 0; pos < out.size();) {
    const size_t start = pos;
    char32_t c = utf8::decode(out, pos);
    // A U+FFFD that consumed a single byte marks an invalid sequence; a genuine U+FFFD takes three
    // bytes, so it passes.
    FUZZ_CHECK(!(c == 0xFFFD && pos - start == 1), "the result is valid UTF-8");
    FUZZ_CHECK(!forbidden(c), "no control, bidi, line break or zero-width character is left");
    // `first` is set once, at offset 0, while `last` is overwritten on every step and ends as the
    // final code point.
    if (start == 0) first = c;
    last = c;
  }
  FUZZ_CHECK(out.empty() || (!edgeSpace(first) && !edgeSpace(last)), "trimmed at both ends");
  FUZZ_CHECK(text::clean(out) == out, "cleaning twice changes nothing");

  auto f = text::field(in, "not", 20, true);
  // The limit of 20 counts code points through `utf8::length`, not bytes, so twenty two-byte
  // letters (40 bytes) are still accepted.
  FUZZ_CHECK(f.has_value() == (!out.empty() && utf8::length(out) <= 20), "a field is refused exactly when empty or long");
  if (f) FUZZ_CHECK(*f == out, "an accepted field is the cleaned text");

  const std::string cell = csv::neutralise(in);
  size_t lead = cell.find_first_not_of('\'');
  // A cell counts as bare when it has no leading apostrophe or is made only of apostrophes; only a
  // bare cell must not begin with a formula character.
  const bool bare = lead == std::string::npos || lead == 0;
  if (!cell.empty() && bare) {
    const char c = cell[0];
    FUZZ_CHECK(c != '=' && c != '+' && c != '-' && c != '@' && c != '\t' && c != '\r', "no cell starts a formula");
  }
  FUZZ_CHECK(csv::unneutralise(cell) == in, "a neutralised cell reads back as written");
  const std::string onRow = csv::bare(in);
  FUZZ_CHECK(onRow.find_first_of("\r\n\t") == std::string::npos, "a bare cell stays on its row");
  const std::string q = csv::quoted(in, ';');
  // Quoting is checked only when the output holds a line break or the separator.
  if (q.find_first_of("\r\n;") != std::string::npos) {
    FUZZ_CHECK(q.size() >= 2 && q.front() == '"' && q.back() == '"', "a cell with a break or separator is quoted");
  }
  return 0;
}
