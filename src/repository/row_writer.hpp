#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "db/database.hpp"

namespace brivex {

// A column name and the value written to it.
using ColumnValues = std::vector<std::pair<std::string_view, Value>>;

// INSERT INTO `table` (columns) VALUES (?…).
[[nodiscard]] Status insertRow(Database& db, std::string_view table, const ColumnValues& cols);

// Update by primary key to the given values, writing only the columns that
// differ from the stored row (nothing when none does); when no row has the
// key, `insert` runs instead. One transaction.
[[nodiscard]] Status saveRow(Database& db, std::string_view table, const ColumnValues& cols,
                             std::string_view keyColumn, const Value& key,
                             const std::function<Status()>& insert);

// A JSON array of texts, bound as one parameter and expanded in SQL with
// json_each, so association loads use one cached statement for any count.
std::string jsonIdList(const std::vector<std::string>& ids);

}  // namespace brivex
