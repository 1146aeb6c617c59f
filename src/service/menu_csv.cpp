/*
 * Reads and writes the menu CSV: format writes a header and one row per item with prices to two
 * decimals and optional "name=price|…" portions, and parse reads such text back into rows,
 * accepting ';' or tab separators and comma decimals. trimSpace and equalFold are Unicode-aware
 * helpers built on utf8::decode, and liraToKurus turns a parsed lira amount into whole kuruş by
 * decimal rounding.
 */
#include "service/menu_csv.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <utf8proc.h>

#include <charconv>
#include <cmath>

#include "core/csv_cell.hpp"
#include "core/utf8.hpp"

namespace brivex::menu_csv {
namespace {

// Tab through carriage return, space, and the Unicode space characters listed here, plus the range
// U+2000 to U+200A.
bool isSpace(char32_t c) {
  switch (c) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// One representative of the code point's simple case-folding class. Upper
// then lower maps ς, ſ, K (Kelvin), µ … onto the same value as their
// partners; U+0130 and U+0131 fold only under Turkish rules, so they stay.
char32_t foldKey(char32_t c) {
  if (c == 0x130 || c == 0x131) return c;
  auto up = utf8proc_toupper(static_cast<utf8proc_int32_t>(c));
  return static_cast<char32_t>(utf8proc_tolower(up));
}

// The longest prefix of s that reads as a real number: optional sign,
// digits with an optional point, an optional exponent. Empty when none.
std::string_view realPrefix(std::string_view s) {
  // For example "12.5e" gives "12.5" because the exponent has no digits, "-.5" gives "-.5", and
  // "." or "+" give empty.
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return {};
  size_t mantissaEnd = i;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    size_t expDigits = 0;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j, ++expDigits;
    if (expDigits > 0) return s.substr(0, j);
  }
  return s.substr(0, mantissaEnd);
}

// Only the leading number counts, so text after it ("12.50 TL") is ignored.
bool readReal(std::string_view field, double& out) {
  std::string_view num = realPrefix(field);
  if (num.empty()) return false;
  std::string_view body = num;
  if (body.front() == '+') body.remove_prefix(1);  // from_chars takes no '+'
  double v = 0;
  auto [p, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
  if (ec != std::errc() || !std::isfinite(v)) return false;
  // Beyond this no kuruş amount can hold it.
  if (std::fabs(v) >= 9.0e16) return false;
  out = v;
  return true;
}

// The '+' is stripped because from_chars rejects it, and "+-5" is refused since from_chars would
// accept the '-'. Trailing text after the digits is not checked, so "18%" reads as 18.
bool readInt(std::string_view field, int64_t& out) {
  std::string_view s = field;
  bool plus = !s.empty() && s.front() == '+';
  if (plus) s.remove_prefix(1);
  if (plus && !s.empty() && s.front() == '-') return false;
  int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc()) return false;
  out = v;
  return true;
}

// Always returns at least one piece: empty input gives one empty view, and a trailing separator
// gives an empty last piece.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (true) {
    size_t pos = s.find(sep, start);
    if (pos == std::string_view::npos) {
      out.push_back(s.substr(start));
      return out;
    }
    out.push_back(s.substr(start, pos - start));
    start = pos + 1;
  }
}

}  // namespace

std::string_view trimSpace(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size()) {
    size_t pos = begin;
    char32_t c = utf8::decode(s, pos);
    if (!isSpace(c)) break;
    begin = pos;
  }
  size_t end = s.size();
  // If the last code point does not decode exactly up to `end`, trimming stops there and the bytes
  // are kept.
  while (end > begin) {
    // Step back to the start of the last code point.
    size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    size_t pos = start;
    char32_t c = utf8::decode(s, pos);
    if (pos != end || !isSpace(c)) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

// Compares code point by code point, so strings of different byte lengths can still match, as
// "ÇAY" and "çay" do; "I" and "ı" do not.
bool equalFold(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    char32_t ca = utf8::decode(a, i);
    char32_t cb = utf8::decode(b, j);
    if (ca != cb && foldKey(ca) != foldKey(cb)) return false;
  }
  return i == a.size() && j == b.size();
}

int64_t liraToKurus(double lira) {
  // Round the shortest decimal that reads back as this double, not its binary
  // value: 4.6 is 4.5999… in binary but the user wrote 4.60.
  char buf[512];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, lira, std::chars_format::fixed);
  if (ec != std::errc()) return std::llround(lira * 100);
  std::string_view s(buf, end - buf);
  bool neg = !s.empty() && s.front() == '-';
  if (neg) s.remove_prefix(1);
  size_t dot = s.find('.');
  std::string_view whole = s.substr(0, dot);
  std::string_view frac = dot == std::string_view::npos ? std::string_view{} : s.substr(dot + 1);
  // For example 1.005 prints as "1.005": 1 and "00" give 100, and the third digit '5' rounds it up
  // to 101. For -2.345 the digits give 235, so the result is -235, rounding halves away from zero.
  int64_t kurus = 0;
  for (char c : whole) kurus = kurus * 10 + (c - '0');
  for (size_t k = 0; k < 2; ++k) kurus = kurus * 10 + (k < frac.size() ? frac[k] - '0' : 0);
  if (frac.size() > 2 && frac[2] >= '5') ++kurus;
  return neg ? -kurus : kurus;
}

namespace {
// A portion name in the column: its own separators would split it (a
// tab-separated file may hand one a ';').
std::string portionName(std::string_view name) {
  std::string out = csv::bare(name);
  std::replace(out.begin(), out.end(), '|', '/');
  std::replace(out.begin(), out.end(), '=', '-');
  std::replace(out.begin(), out.end(), ';', ',');
  return out;
}
}  // namespace

std::string format(const std::vector<MenuExportRow>& rows) {
  const bool anyPortions = std::any_of(rows.begin(), rows.end(), [](const auto& r) { return !r.portions.empty(); });
  // The portions column is added to the header only when some row has portions; rows without
  // portions then stay at four columns.
  std::string out(kHeader);
  if (anyPortions) out += fmt::format(";{}", kPortionsColumn);
  out += '\n';
  for (const auto& r : rows) {
    // Prices are written with a '.' decimal point, which parse reads back unchanged.
    out += fmt::format("{};{};{:.2f};{}", csv::bare(r.categoryName), csv::bare(r.itemName), r.price, r.taxRate);
    if (!r.portions.empty()) {
      out += ';';
      for (size_t i = 0; i < r.portions.size(); ++i) {
        out += fmt::format("{}{}={:.2f}", i ? "|" : "", portionName(r.portions[i].first), r.portions[i].second);
      }
    }
    out += '\n';
  }
  return out;
}

// For example "1.234,50" becomes "1234.50", while "1,234.50" (point after the comma) and "1,2,3"
// are rejected. Text without a comma is returned as it is.
std::optional<std::string> normalizePriceText(std::string_view text) {
  const size_t commas = std::count(text.begin(), text.end(), ',');
  const size_t lastPoint = text.rfind('.');
  if (commas > 1) return std::nullopt;
  std::string out;
  out.reserve(text.size());
  if (commas == 1) {
    const size_t comma = text.find(',');
    if (lastPoint != std::string_view::npos && lastPoint > comma) return std::nullopt;
    for (char c : text) {
      if (c == '.') continue;  // thousands grouping
      out += c == ',' ? '.' : c;
    }
    return out;
  }
  return std::string(text);
}

Result<std::vector<MenuExportRow>> parse(std::string_view text) {
  auto lines = split(trimSpace(text), '\n');
  if (lines.size() < 2) return invalid("dosya boş veya başlık satırı eksik");
  std::vector<MenuExportRow> rows;
  for (size_t i = 1; i < lines.size(); ++i) {
    const size_t lineNo = i + 1;
    std::string_view line = trimSpace(lines[i]);
    if (line.empty()) continue;
    // The separator is chosen for each line: any tab makes the whole line tab-separated.
    char sep = line.find('\t') != std::string_view::npos ? '\t' : ';';
    auto fields = split(line, sep);
    if (fields.size() < 3) {
      return invalid(fmt::format("satır {}: en az 3 sütun gerekli (Kategori;Ürün;Fiyat)", lineNo));
    }
    auto priceText = normalizePriceText(trimSpace(fields[2]));
    MenuExportRow row;
    row.lineNo = static_cast<int64_t>(lineNo);
    if (!priceText || !readReal(*priceText, row.price)) {
      return invalid(fmt::format("satır {}: fiyat okunamadı ({})", lineNo, fields[2]));
    }
    if (fields.size() >= 4) {
      int64_t rate = 0;
      // An unreadable rate is skipped, leaving the row's default rate, instead of failing the
      // file.
      if (readInt(trimSpace(fields[3]), rate)) row.taxRate = rate;
    }
    if (fields.size() >= 5) {
      for (std::string_view piece : split(trimSpace(fields[4]), '|')) {
        piece = trimSpace(piece);
        if (piece.empty()) continue;
        // The last '=' splits name from price, so "Küçük=45,50" gives the name "Küçük" and 45.5; a
        // piece without '=' fails the whole parse.
        const size_t eq = piece.rfind('=');
        std::string_view name = eq == std::string_view::npos ? std::string_view{} : trimSpace(piece.substr(0, eq));
        double price = 0;
        auto text = eq == std::string_view::npos ? std::nullopt : normalizePriceText(trimSpace(piece.substr(eq + 1)));
        if (name.empty() || !text || !readReal(*text, price)) {
          return invalid(fmt::format("satır {}: porsiyon okunamadı ({})", lineNo, piece));
        }
        row.portions.emplace_back(std::string(name), price);
      }
    }
    // Only the category and item names go through unneutralise; portion names are kept as read.
    row.categoryName = std::string(csv::unneutralise(trimSpace(fields[0])));
    row.itemName = std::string(csv::unneutralise(trimSpace(fields[1])));
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace brivex::menu_csv
