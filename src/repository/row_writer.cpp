#include "repository/row_writer.hpp"

#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

namespace brivex {

Status insertRow(Database& db, std::string_view table, const ColumnValues& cols) {
  std::string sql = "INSERT INTO `";
  sql.append(table).append("` (");
  std::string marks;
  std::vector<Value> params;
  params.reserve(cols.size());
  for (size_t i = 0; i < cols.size(); ++i) {
    if (i) {
      sql += ",";
      marks += ",";
    }
    sql.append("`").append(cols[i].first).append("`");
    marks += "?";
    params.push_back(cols[i].second);
  }
  sql.append(") VALUES (").append(marks).append(")");
  auto r = db.ExecV(sql, params);
  if (!r) return std::unexpected(r.error());
  return {};
}

Status saveRow(Database& db, std::string_view table, const ColumnValues& cols,
               std::string_view keyColumn, const Value& key,
               const std::function<Status()>& insert) {
  // Only the columns whose value changes are written. SQLite rewrites the
  // entry of every index on a column named in SET, changed or not, and each
  // is one more page for the commit to write and sync: an order's new total
  // wrote eight pages where one will do. `IS` compares with the column's own
  // affinity, as the stored value would be.
  std::string probe = "SELECT ";
  std::vector<Value> params;
  params.reserve(cols.size() + 1);
  for (size_t i = 0; i < cols.size(); ++i) {
    if (i) probe += ",";
    probe.append("`").append(cols[i].first).append("` IS ?");
    params.push_back(cols[i].second);
  }
  probe.append(" FROM `").append(table).append("` WHERE `").append(keyColumn).append("` = ?");
  params.push_back(key);
  return db.Transaction([&]() -> Status {
    std::optional<std::vector<bool>> same;
    auto read = db.QueryV(probe, params, [&](const Row& r) {
      same.emplace(cols.size());
      for (size_t i = 0; i < cols.size(); ++i) (*same)[i] = r.int64(static_cast<int>(i)) != 0;
    });
    if (!read) return std::unexpected(read.error());
    if (!same) return insert();
    std::string sql = "UPDATE `";
    sql.append(table).append("` SET ");
    std::vector<Value> changed;
    for (size_t i = 0; i < cols.size(); ++i) {
      if ((*same)[i]) continue;
      if (!changed.empty()) sql += ",";
      sql.append("`").append(cols[i].first).append("`=?");
      changed.push_back(cols[i].second);
    }
    if (changed.empty()) return {};
    sql.append(" WHERE `").append(keyColumn).append("` = ?");
    changed.push_back(key);
    auto r = db.ExecV(sql, changed);
    if (!r) return std::unexpected(r.error());
    return {};
  });
}

std::string jsonIdList(const std::vector<std::string>& ids) {
  nlohmann::json a = nlohmann::json::array();
  for (const auto& id : ids) a.push_back(id);
  return a.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace brivex
