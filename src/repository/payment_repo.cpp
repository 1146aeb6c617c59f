/*
 * Stores payments and reads them back per order or as today's cash and card totals. Create inserts
 * the row, then stamps it with the open work period in a second statement under the same lock.
 * Readers map columns through scanPayment in kPaymentSelect's order.
 */
#include "repository/payment_repo.hpp"

#include "domain/enums.hpp"
#include "repository/row_writer.hpp"

namespace brivex {

// Indexes 0 to 7 follow kPaymentSelect; the first six fill the aggregate in declaration order.
Payment scanPayment(const Row& r) {
  Payment p{r.text(0), r.text(1), r.text(2), r.int64(3), r.text(4), r.time(5)};
  p.paymentType = r.text(6);
  p.received = r.int64(7);
  return p;
}

Status PaymentRepository::Create(Payment& p) {
  if (p.createdAt.isZero()) p.createdAt = clock_->now();
  auto lock = db_->Lock();
  auto st = insertRow(*db_, "payments",
                   {{"id", p.id},
                    {"order_id", p.orderId},
                    {"method", p.method},
                    {"amount", p.amount},
                    {"processed_by", p.processedBy},
                    {"created_at", p.createdAt},
                    {"payment_type", p.paymentType},
                    {"received", p.received}});
  if (!st) return st;
  // Business day: the payment belongs to the period open when it was taken.
  auto r = db_->Exec(
      "UPDATE `payments` SET `work_period_id` = (SELECT id FROM work_periods WHERE closed_at IS NULL "
      "ORDER BY started_at DESC LIMIT 1) WHERE `id` = ?",
      {p.id});
  // With no open period the subquery yields no row, so work_period_id becomes NULL. The insert
  // above stays even when this update fails.
  if (!r) return std::unexpected(r.error());
  return {};
}

Result<std::vector<Payment>> PaymentRepository::GetByOrderID(const std::string& orderId) {
  std::vector<Payment> out;
  // rowid keeps payments that share a created_at in insertion order.
  auto st = db_->Query(
      std::string(kPaymentSelect) + "WHERE order_id = ? ORDER BY created_at ASC, rowid ASC", {orderId},
      [&](const Row& r) { out.push_back(scanPayment(r)); });
  if (!st) return std::unexpected(st.error());
  return out;
}

Result<int64_t> PaymentRepository::SumByOrderID(const std::string& orderId) {
  int64_t sum = 0;
  // COALESCE turns an order without payments into one row holding 0.
  auto st = db_->Query("SELECT COALESCE(SUM(amount), 0) FROM `payments` WHERE order_id = ?",
                       {orderId}, [&](const Row& r) { sum = r.int64(0); });
  if (!st) return std::unexpected(st.error());
  return sum;
}

Result<TodayTotals> PaymentRepository::GetTodayTotals() {
  // The stored text is local wall time, so its first ten characters are the
  // restaurant's calendar date: a payment at 01:30 counts for that day.
  TodayTotals t;
  auto st = db_->Query(
      "SELECT method, COALESCE(SUM(amount), 0) AS total FROM `payments` "
      "WHERE substr(created_at, 1, 10) = ? GROUP BY method",
      {clock_->now().localDate()}, [&](const Row& r) {
        // GROUP BY gives one row per method, so plain assignment suffices; other methods are
        // skipped.
        std::string method = r.text(0);
        if (method == payment_method::kCash) t.cash = r.int64(1);
        if (method == payment_method::kCard) t.card = r.int64(1);
      });
  if (!st) return std::unexpected(st.error());
  // Money given back today leaves the same drawer or card batch.
  st = db_->Query(
      "SELECT method, COALESCE(SUM(amount), 0) FROM `refunds` WHERE created_at >= ? AND created_at < ? GROUP BY method",
      {clock_->now().localDate(), clock_->now().localDate() + "~"}, [&](const Row& r) {
        // The bounds above keep refunds whose text starts with today's date, since '~' sorts after
        // digits, spaces and letters. Subtracting below can leave a method negative when refunds
        // exceed payments.
        std::string method = r.text(0);
        if (method == payment_method::kCash) t.cash -= r.int64(1);
        if (method == payment_method::kCard) t.card -= r.int64(1);
      });
  if (!st) return std::unexpected(st.error());
  return t;
}

}  // namespace brivex
