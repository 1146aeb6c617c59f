// The menu price-list reader: any text is refused with a line-numbered
// message or read into rows whose prices convert to kuruş; a list written by
// format() reads back row for row.

#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.hpp"
#include "service/menu_csv.hpp"

using namespace brivex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto rows = menu_csv::parse(fuzzText(data, size));
  if (!rows) {
    FUZZ_CHECK(!rows.error().message().empty(), "a refusal says why");
    return 0;
  }
  for (auto& row : *rows) {
    FUZZ_CHECK(std::isfinite(row.price), "prices are finite");
    int64_t kurus = menu_csv::liraToKurus(row.price);
    FUZZ_CHECK(row.price >= 0 ? kurus >= 0 : kurus <= 0, "kuruş keeps the sign of the price");
    FUZZ_CHECK(menu_csv::equalFold(row.itemName, row.itemName), "a name equals itself");
  }
  // A list without rows writes only its header, which reads as "empty".
  if (rows->empty()) return 0;
  // Names holding the separator or a line end cannot survive the unquoted
  // format; everything else must.
  for (const auto& row : *rows) {
    for (const std::string* s : {&row.categoryName, &row.itemName}) {
      if (s->find_first_of(";\t\r\n") != std::string::npos) return 0;
    }
  }
  std::string written = menu_csv::format(*rows);
  auto again = menu_csv::parse(written);
  FUZZ_CHECK(again.has_value(), "format() output reads back");
  FUZZ_CHECK(again->size() == rows->size(), "same number of rows");
  for (size_t i = 0; i < rows->size(); ++i) {
    FUZZ_CHECK((*again)[i].categoryName == (*rows)[i].categoryName, "category name kept");
    FUZZ_CHECK((*again)[i].itemName == (*rows)[i].itemName, "item name kept");
    FUZZ_CHECK((*again)[i].taxRate == (*rows)[i].taxRate, "tax rate kept");
  }
  return 0;
}
