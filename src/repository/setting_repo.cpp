#include "repository/setting_repo.hpp"

namespace brivex {

Result<std::string> SettingRepository::Get(const std::string& key) {
  // Absent keys are normal here; keep statement logging quiet for the
  // lookup (under the connection lock so no other caller is affected).
  auto lock = db_->Lock();
  db_->SetStatementLogging(false);
  std::string value;
  auto st = db_->Query("SELECT `value` FROM `settings` WHERE `key` = ? ORDER BY `key` LIMIT 1",
                       {key}, [&](const Row& r) { value = r.text(0); });
  db_->SetStatementLogging(true);
  if (!st) return std::unexpected(st.error());
  return value;
}

Status SettingRepository::Set(const std::string& key, const std::string& value,
                              const std::string& group) {
  auto r = db_->Exec(
      "INSERT INTO `settings` (`key`,`value`,`group`) VALUES (?,?,?) "
      "ON CONFLICT(`key`) DO UPDATE SET `value` = excluded.`value`, `group` = excluded.`group`",
      {key, value, group});
  if (!r) return std::unexpected(r.error());
  return {};
}

}  // namespace brivex
