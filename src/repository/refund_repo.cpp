/*
 * Stores refunds with their lines and lists them by date for the refund report. Create writes the
 * refund row first and reads back the business period the database chose for it. It then writes
 * each line against the refund's id. ListByDate reads the refund rows with order, table and user
 * names joined in, then fetches the lines of every listed refund in one query and attaches each
 * line to its refund by id.
 */
#include "repository/refund_repo.hpp"

#include <unordered_map>

#include "core/uuid.hpp"
#include "repository/report_days.hpp"
#include "repository/row_writer.hpp"

namespace brivex {

Status RefundRepository::Create(Refund& f) {
  // Ids and times supplied by the caller are kept and only empty ones are generated; the caller
  // sees the filled values through the reference.
  if (f.id.empty()) f.id = newUUID();
  if (f.createdAt.isZero()) f.createdAt = clock_->now();
  // The open business day (at most one) owns the refund; none open: NULL.
  auto r = db_->Exec(
      "INSERT INTO `refunds` (`id`,`order_id`,`method`,`amount`,`tax_total`,`reason`,`user_id`,`approved_by`,"
      "`work_period_id`,`created_at`) VALUES (?,?,?,?,?,?,?,?,"
      "(SELECT id FROM work_periods WHERE closed_at IS NULL ORDER BY started_at DESC LIMIT 1),?)",
      {f.id, f.orderId, f.method, f.amount, f.taxTotal, f.reason, f.userId, f.approvedBy, f.createdAt});
  if (!r) return std::unexpected(r.error());
  // The period is chosen inside the INSERT, so it is read back to give the caller the value the
  // row actually holds, or none if no period was open.
  auto wp = db_->Query("SELECT `work_period_id` FROM `refunds` WHERE `id` = ?", {f.id},
                       [&](const Row& row) { f.workPeriodId = row.optText(0); });
  if (!wp) return wp;
  // Lines are written one at a time, and the first failure is returned at once; rows already
  // written are left to the enclosing transaction.
  for (auto& i : f.items) {
    if (i.id.empty()) i.id = newUUID();
    // Each line is tied to this refund, whatever refundId it carried before.
    i.refundId = f.id;
    auto st = insertRow(*db_, "refund_items",
                        {{"id", i.id},
                         {"refund_id", i.refundId},
                         {"order_item_id", i.orderItemId},
                         {"name", i.name},
                         {"quantity", i.quantity},
                         {"amount", i.amount},
                         {"tax_rate", i.taxRate},
                         {"tax_total", i.taxTotal}});
    if (!st) return st;
  }
  return {};
}

Result<std::vector<RefundReportRow>> RefundRepository::ListByDate(const std::string& from, const std::string& to) {
  std::vector<RefundReportRow> out;
  // The upper bound is exclusive: to "2024-03-31" becomes "2024-04-01", so every created_at on the
  // 31st, at any time of day, sorts below it as text. A `to` that is not a plain date is used as
  // the bound itself.
  std::string end = report_dates::isDate(to) ? report_dates::dayAfter(to) : to;
  // dayAfter returns empty after "9999-12-31"; this bound sorts above every timestamp in that
  // year.
  if (end.empty()) end = "9999-12-32";
  // The lock spans both queries, so the lines read belong to the same set of refunds that was
  // listed.
  auto lock = db_->Lock();
  // The LEFT JOINs keep refunds whose order, table or users no longer exist, and their names come
  // back empty; rowid breaks ties between refunds with the same created_at.
  auto st = db_->Query(
      "SELECT r.`id`,r.`order_id`,r.`method`,r.`amount`,r.`tax_total`,r.`reason`,r.`user_id`,r.`approved_by`,"
      "r.`work_period_id`,r.`created_at`,COALESCE(o.`order_number`,''),COALESCE(t.`name`,''),"
      "COALESCE(u.`name`,''),COALESCE(a.`name`,'') "
      "FROM `refunds` r LEFT JOIN `orders` o ON o.`id` = r.`order_id` LEFT JOIN `tables` t ON t.`id` = o.`table_id` "
      "LEFT JOIN `users` u ON u.`id` = r.`user_id` LEFT JOIN `users` a ON a.`id` = r.`approved_by` "
      "WHERE r.`created_at` >= ? AND r.`created_at` < ? ORDER BY r.`created_at` DESC, r.rowid DESC",
      {from, end}, [&](const Row& r) {
        RefundReportRow row;
        Refund& f = row.refund;
        f.id = r.text(0);
        f.orderId = r.text(1);
        f.method = r.text(2);
        f.amount = r.int64(3);
        f.taxTotal = r.int64(4);
        f.reason = r.text(5);
        f.userId = r.text(6);
        f.approvedBy = r.optText(7);
        f.workPeriodId = r.optText(8);
        f.createdAt = r.time(9);
        row.orderNumber = r.text(10);
        row.tableName = r.text(11);
        row.userName = r.text(12);
        row.approverName = r.text(13);
        out.push_back(std::move(row));
      });
  if (!st) return std::unexpected(st.error());
  // With no refunds there are no lines to fetch, so the second query is skipped.
  if (out.empty()) return out;
  // index maps each refund id to its position in out, so each line reaches its refund without a
  // search.
  std::unordered_map<std::string, size_t> index;
  std::vector<std::string> ids;
  for (size_t i = 0; i < out.size(); ++i) {
    index[out[i].refund.id] = i;
    ids.push_back(out[i].refund.id);
  }
  // All ids go in as one JSON array parameter that json_each expands, so any number of refunds
  // needs only a single query; ORDER BY rowid keeps each refund's lines in the order they were
  // inserted.
  st = db_->Query(
      "SELECT `id`,`refund_id`,`order_item_id`,`name`,`quantity`,`amount`,`tax_rate`,`tax_total` FROM `refund_items` "
      "WHERE `refund_id` IN (SELECT value FROM json_each(?)) ORDER BY rowid",
      {jsonIdList(ids)}, [&](const Row& r) {
        RefundItem i{r.text(0), r.text(1), r.text(2), r.text(3), r.int64(4), r.int64(5), r.int64(6), r.int64(7)};
        out[index[i.refundId]].refund.items.push_back(std::move(i));
      });
  if (!st) return std::unexpected(st.error());
  return out;
}

}  // namespace brivex
