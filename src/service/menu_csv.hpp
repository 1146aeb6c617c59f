#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.hpp"

namespace brivex {

// One line of the menu price list.
struct MenuExportRow {
  std::string categoryName;
  std::string itemName;
  double price = 0;      // lira
  int64_t taxRate = -1;  // -1: the imported line gave no tax rate
  int64_t lineNo = 0;    // line of the imported text (header is 1); 0 on export
  // The optional fifth column, "Porsiyon=180.00|1,5 Porsiyon=260.00": the
  // item's portions and their prices (lira). Empty on a line without it, so
  // a list written before portions imports as it always did.
  std::vector<std::pair<std::string, double>> portions;
};

namespace menu_csv {

inline constexpr std::string_view kHeader = "Kategori;Ürün;Fiyat;KDV";
// The header when some row carries portions.
inline constexpr std::string_view kPortionsColumn = "Porsiyonlar";

// Header line, then "category;item;price;tax" per row (and ";portions" on
// the rows that have them, the header then naming the column), price with two
// decimals and a point whatever the locale; every line ends in "\n". No
// quoting: a ";" inside a name is written as it is, CR, LF and tab as a
// space; a name a spreadsheet would take for a formula ("=…", "-…") gets a
// leading "'" (csv::neutralise), which parse() takes off again.
std::string format(const std::vector<MenuExportRow>& rows);

// Reads every line before returning, so one bad line refuses the whole text
// with its line number (the header is line 1). Accepts ";" or tab per line,
// decimal comma or point, Turkish thousands points ("1.250,00" is 1250; a
// lone point stays decimal: "1.250" is 1,25), CR LF line ends and blank lines.
// Names lose the "'" format() put before a formula-like name.
[[nodiscard]] Result<std::vector<MenuExportRow>> parse(std::string_view text);

// The price text of a list line with the Turkish reading applied: when it has
// both "." and ",", the points group thousands and the comma is the decimal
// mark; a lone comma is the decimal mark. Returns the text with a decimal
// point, or nullopt when it cannot be a price (two commas, a point after the
// comma).
std::optional<std::string> normalizePriceText(std::string_view text);

// Lira as read from the list to whole kuruş: the decimal the user wrote is
// rounded half away from zero (4.6 → 460, 0.125 → 13).
int64_t liraToKurus(double lira);

// Trims Unicode white space at both ends.
std::string_view trimSpace(std::string_view s);

// Equality under Unicode simple case folding ("ÇAY" equals "Çay"), without
// the Turkish-only dotted/dotless i foldings: "I" matches "i", while "İ" and
// "ı" match only themselves.
bool equalFold(std::string_view a, std::string_view b);

}  // namespace menu_csv
}  // namespace brivex
