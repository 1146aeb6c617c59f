#pragma once

#include <string>
#include <string_view>

namespace brivex::csv {

// A text cell a spreadsheet reads as text, never as a formula: a value that
// begins with "=", "+", "-", "@", tab or CR (after any run of "'") gets one
// "'" in front. The run of "'" is counted so that unneutralise() gives back
// exactly what was written, even for a name that itself starts with "'".
// Only for text a person typed: the program's own figures ("-12.50") are
// written as they are, so importers keep reading them as numbers.
std::string neutralise(std::string_view cell);

// The reverse of neutralise(): one leading "'" removed when what follows it
// is a run of "'" and then one of the characters neutralise() guards.
std::string_view unneutralise(std::string_view cell);

// A neutralised cell for a format that quotes: wrapped in double quotes
// (inner quotes doubled) when it holds the separator, a quote, CR or LF, so
// a value can never start a new row or column.
std::string quoted(std::string_view cell, char separator);

// A neutralised cell for a format without quoting: CR, LF and tab become a
// space, so a value stays on its row (tab would switch the reader's
// separator).
std::string bare(std::string_view cell);

}  // namespace brivex::csv
