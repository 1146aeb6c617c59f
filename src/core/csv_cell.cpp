/*
 * Turns user-typed text into export cells that spreadsheets read as text: neutralise puts one
 * quote before a formula start, then quoted wraps the cell or bare flattens its line breaks, and
 * unneutralise undoes the prefix on import.
 */
#include "core/csv_cell.hpp"

namespace brivex::csv {
namespace {

bool startsFormula(char c) { return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r'; }

// True when s is a run of "'" (possibly none) and then a formula start.
bool guarded(std::string_view s) {
  // An empty or all-quote cell is never guarded.
  size_t i = s.find_first_not_of('\'');
  return i != std::string_view::npos && startsFormula(s[i]);
}

}  // namespace

std::string neutralise(std::string_view cell) {
  if (!guarded(cell)) return std::string(cell);
  std::string out = "'";
  out += cell;
  return out;
}

std::string_view unneutralise(std::string_view cell) {
  // Round trip: "''=x" is neutralised to "'''=x", and this removes exactly one quote to give back
  // "''=x".
  if (cell.size() > 1 && cell.front() == '\'' && guarded(cell.substr(1))) cell.remove_prefix(1);
  return cell;
}

std::string quoted(std::string_view cell, char separator) {
  std::string v = neutralise(cell);
  if (v.find_first_of(std::string{separator, '"', '\r', '\n'}) == std::string::npos) return v;
  std::string out = "\"";
  for (char c : v) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string bare(std::string_view cell) {
  std::string v = neutralise(cell);
  for (char& c : v) {
    // This runs after neutralise, so "\tx" first becomes "'\tx" and then "' x".
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  }
  return v;
}

}  // namespace brivex::csv
