#include "repository/row_writer.hpp"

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
  std::string sql = "UPDATE `";
  sql.append(table).append("` SET ");
  std::vector<Value> params;
  params.reserve(cols.size() + 1);
  for (size_t i = 0; i < cols.size(); ++i) {
    if (i) sql += ",";
    sql.append("`").append(cols[i].first).append("`=?");
    params.push_back(cols[i].second);
  }
  sql.append(" WHERE `").append(keyColumn).append("` = ?");
  params.push_back(key);
  return db.Transaction([&]() -> Status {
    auto changed = db.ExecV(sql, params);
    if (!changed) return std::unexpected(changed.error());
    if (*changed > 0) return {};
    return insert();
  });
}

std::string jsonIdList(const std::vector<std::string>& ids) {
  nlohmann::json a = nlohmann::json::array();
  for (const auto& id : ids) a.push_back(id);
  return a.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace brivex
