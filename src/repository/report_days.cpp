/*
 * Keeps a cache of report sums per local day for each kind of report query and builds the
 * date-range reports from it. Each kind has one grouped query that also groups by day. eachDay
 * runs that query only over the span of stale days and stores one Groups map per day, keyed by the
 * joined grouping columns. A row observer notes the days, orders and refunds each change touches;
 * resolvePending turns these into bumps of per-day epochs or of one global epoch. A cached day
 * counts as fresh only while both epochs still equal the values it was filled with.
 */
#include "repository/report_days.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace brivex {

namespace report_dates {

// Accepts only "YYYY-MM-DD" with digits in the right places that names a real calendar day:
// "2024-02-29" passes, while "2023-02-29" and "2024-13-01" fail.
bool isDate(const std::string& s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  const int year = std::stoi(s.substr(0, 4));
  const int month = std::stoi(s.substr(5, 2));
  const int day = std::stoi(s.substr(8, 2));
  if (month < 1 || month > 12 || day < 1) return false;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Gregorian leap rule: 2000 is a leap year, 1900 is not.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

// Expects a valid date. It adds one to the day, and when the result is not a real date it rolls to
// the 1st of the next month: "2024-12-31" gives day 32, which becomes month 13, then "2025-01-01".
std::string dayAfter(const std::string& date) {
  int year = std::stoi(date.substr(0, 4));
  int month = std::stoi(date.substr(5, 2));
  int day = std::stoi(date.substr(8, 2)) + 1;
  if (!isDate(fmt::format("{:04}-{:02}-{:02}", year, month, day))) {
    day = 1;
    if (++month > 12) {
      month = 1;
      ++year;
    }
  }
  // Past year 9999 it returns empty, and the day loops treat empty as their stopping point.
  if (year > 9999) return {};
  return fmt::format("{:04}-{:02}-{:02}", year, month, day);
}

}  // namespace report_dates

namespace {

using report_dates::dayAfter;
using report_dates::isDate;

// kSep joins a row's grouping columns into one key; kNull stands for a NULL column so that it
// stays distinct from an empty string.
constexpr char kSep = '\x1f';
constexpr const char* kNull = "\x1e";
// covers uses this limit to decide whether a range is short enough to go through the per-day
// cache.
constexpr int kMaxDays = 3660;  // longer ranges are answered by the queries directly

// Each kind's query: the local day, then `keys` grouping columns, then
// `values` sums, over "{range}" (on orders' or payments' time). They are the
// report queries with the day added to their grouping.
struct KindQuery {
  const char* sql;
  int keys;
  int values;
};

// Indexed by ReportDays::Kind, so the entries must follow that enum's order. Each sql has a
// "{range}" placeholder that eachDay fills in. Column 0 is the day, the next `keys` columns form
// the group key, and the following `values` columns go into Sums.v in order.
const KindQuery kQueries[ReportDays::kKinds] = {
    // kOrders: paid orders by the day they were opened.
    {"SELECT substr(o.created_at, 1, 10), COUNT(DISTINCT o.id), COALESCE(SUM(o.grand_total), 0), "
     "COALESCE(SUM(o.tax_total), 0), COALESCE(SUM(o.discount_total), 0) FROM orders o "
     "WHERE o.status IN ('paid','refunded','partially_refunded') AND {range} GROUP BY 1",
     0, 4},
    // kWaiters
    {"SELECT substr(o.created_at, 1, 10), o.waiter_id, COUNT(*), SUM(o.grand_total) FROM orders o "
     "WHERE o.status IN ('paid','refunded','partially_refunded') AND {range} GROUP BY 1, 2",
     1, 2},
    // kHours
    {"SELECT substr(o.created_at, 1, 10), CAST(substr(o.created_at, 12, 2) AS INTEGER), COUNT(*), "
     "SUM(o.grand_total) FROM orders o WHERE o.status IN ('paid','refunded','partially_refunded') AND {range} GROUP BY 1, 2",
     1, 2},
    // kPayments: payments on paid orders by the day they were made.
    {"SELECT substr(p.created_at, 1, 10), p.method, COALESCE(SUM(p.amount), 0), COUNT(*) "
     "FROM payments p CROSS JOIN orders o ON o.id = p.order_id "
     "WHERE o.status IN ('paid','refunded','partially_refunded') AND {range} GROUP BY 1, 2",
     1, 2},
    // kPaymentTypes: the same payments by the type taken (older rows by
    // their method's usual name) and method.
    {"SELECT substr(p.created_at, 1, 10), CASE WHEN p.payment_type <> '' THEN p.payment_type "
     "WHEN p.method = 'cash' THEN 'Nakit' WHEN p.method = 'card' THEN 'Kredi Kartı' ELSE 'Diğer' END, "
     "p.method, COUNT(*), COALESCE(SUM(p.amount), 0) "
     "FROM payments p CROSS JOIN orders o ON o.id = p.order_id "
     "WHERE o.status IN ('paid','refunded','partially_refunded') AND {range} GROUP BY 1, 2, 3",
     2, 2},
    // kCancels: cancelled lines of orders of any status.
    {"SELECT substr(o.created_at, 1, 10), oi.name, COUNT(*), SUM(oi.quantity), SUM(oi.total_price) "
     "FROM orders o CROSS JOIN order_items oi ON oi.order_id = o.id "
     "WHERE oi.status = 'cancelled' AND {range} GROUP BY 1, 2",
     1, 3},
    // kProducts: lines of paid orders; the last sum counts the lines that
    // were not cancelled (a product with only cancelled lines has no
    // category row).
    // Ikram units are no sale (the revenue of a line is what it charged,
    // after its discounts).
    {"SELECT substr(o.created_at, 1, 10), oi.menu_item_id, oi.name, "
     "SUM(CASE WHEN oi.status != 'cancelled' AND oi.complimentary = 0 THEN oi.quantity ELSE 0 END), "
     "SUM(CASE WHEN oi.status != 'cancelled' THEN oi.total_price - oi.discount ELSE 0 END), "
     "SUM(CASE WHEN oi.status = 'cancelled' THEN oi.quantity ELSE 0 END), "
     "SUM(CASE WHEN oi.status != 'cancelled' AND oi.complimentary = 0 THEN 1 ELSE 0 END) "
     "FROM orders o CROSS JOIN order_items oi ON oi.order_id = o.id "
     "WHERE o.status IN ('paid','refunded','partially_refunded') AND {range} GROUP BY 1, 2, 3",
     2, 4},
    // kTaxIncluded: tax taken out of each tax-inclusive line price,
    // remainder dropped.
    // What each line charged: its total less its discounts.
    {"SELECT substr(o.created_at, 1, 10), oi.tax_rate, "
     "SUM(CASE WHEN oi.tax_rate > 0 THEN (oi.total_price - oi.discount) - ((oi.total_price - oi.discount) * 100 / "
     "(100 + oi.tax_rate)) ELSE 0 END), SUM(oi.total_price - oi.discount) "
     "FROM orders o CROSS JOIN order_items oi ON oi.order_id = o.id "
     "WHERE oi.status != 'cancelled' AND o.status IN ('paid','refunded','partially_refunded') AND {range} GROUP BY 1, 2",
     1, 2},
    // kTaxAdded: tax added on top of each line price, remainder dropped.
    {"SELECT substr(o.created_at, 1, 10), oi.tax_rate, "
     "SUM(CASE WHEN oi.tax_rate > 0 THEN (oi.total_price - oi.discount) * oi.tax_rate / 100 ELSE 0 END), "
     "SUM(oi.total_price - oi.discount) "
     "FROM orders o CROSS JOIN order_items oi ON oi.order_id = o.id "
     "WHERE oi.status != 'cancelled' AND o.status IN ('paid','refunded','partially_refunded') AND {range} GROUP BY 1, 2",
     1, 2},
    // kRefunds: money given back, by the day it was given and method.
    {"SELECT substr(r.created_at, 1, 10), r.method, COUNT(*), COALESCE(SUM(r.amount), 0), "
     "COALESCE(SUM(r.tax_total), 0) FROM refunds r WHERE {range} GROUP BY 1, 2",
     1, 3},
    // kRefundTax: refunded lines by the refund's day and KDV rate.
    {"SELECT substr(r.created_at, 1, 10), ri.tax_rate, COALESCE(SUM(ri.tax_total), 0), COALESCE(SUM(ri.amount), 0) "
     "FROM refunds r CROSS JOIN refund_items ri ON ri.refund_id = r.id WHERE {range} GROUP BY 1, 2",
     1, 2},
    // kOptions: units and price differences of the options on paid lines.
    {"SELECT substr(o.created_at, 1, 10), x.option_id, x.group_name, x.name, SUM(oi.quantity), "
     "SUM(oi.quantity * x.price_delta) "
     "FROM orders o CROSS JOIN order_items oi ON oi.order_id = o.id "
     "CROSS JOIN order_item_options x ON x.order_item_id = oi.id "
     "WHERE o.status IN ('paid','refunded','partially_refunded') AND oi.status != 'cancelled' AND {range} GROUP BY 1, 2, 3, 4",
     3, 2},
    // kComplimentary: ikram lines of paid orders, at the price they would
    // have cost.
    {"SELECT substr(o.created_at, 1, 10), COUNT(*), COALESCE(SUM(oi.quantity), 0), "
     "COALESCE(SUM(oi.list_price * oi.quantity), 0) "
     "FROM orders o CROSS JOIN order_items oi ON oi.order_id = o.id "
     "WHERE oi.complimentary != 0 AND oi.status != 'cancelled' AND o.status IN ('paid','refunded','partially_refunded') AND {range} GROUP BY 1",
     0, 3},
};

// Picks the timestamp each kind is grouped and filtered by: refunds by when the money was given
// back, payments by when they were made, everything else by when the order was opened.
const char* rangeColumn(ReportDays::Kind kind) {
  if (kind == ReportDays::kRefunds || kind == ReportDays::kRefundTax) return "r.created_at";
  return kind == ReportDays::kPayments || kind == ReportDays::kPaymentTypes ? "p.created_at" : "o.created_at";
}

// Splits at every separator and keeps empty parts: "a" gives one part, and a key with two
// separators gives three.
std::vector<std::string> splitKey(const std::string& key) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t at = key.find(kSep, start);
    parts.push_back(key.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

bool isNullKey(const std::string& part) { return part == kNull; }
std::string keyText(const std::string& part) { return isNullKey(part) ? std::string() : part; }
// A NULL or non-numeric part reads as 0.
int64_t keyInt(const std::string& part) {
  if (isNullKey(part)) return 0;
  try {
    return std::stoll(part);
  } catch (...) {
    return 0;
  }
}

// Ascending as SQLite orders integers: NULL first.
bool intKeyLess(const std::string& a, const std::string& b) {
  // NULL sorts before every number, and two NULLs compare equal.
  if (isNullKey(a) || isNullKey(b)) return isNullKey(a) && !isNullKey(b);
  return keyInt(a) < keyInt(b);
}

int columnIndex(Database& db, const char* table, const char* column) {
  int index = -1;
  (void)db.Query(fmt::format("PRAGMA table_info(`{}`)", table), {}, [&](const Row& r) {
    if (r.text(1) == column) index = static_cast<int>(r.int64(0));
  });
  return index;
}

}  // namespace

// Row changes report their values by column position, so the positions are looked up once here,
// under the database lock.
ReportDays::ReportDays(DB db) : db_(std::move(db)) {
  auto lock = db_->Lock();
  ordersId_ = columnIndex(*db_, "orders", "id");
  ordersCreated_ = columnIndex(*db_, "orders", "created_at");
  itemsOrder_ = columnIndex(*db_, "order_items", "order_id");
  paymentsCreated_ = columnIndex(*db_, "payments", "created_at");
  discountsOrder_ = columnIndex(*db_, "order_discounts", "order_id");
  refundsId_ = columnIndex(*db_, "refunds", "id");
  refundsCreated_ = columnIndex(*db_, "refunds", "created_at");
  refundItemsRefund_ = columnIndex(*db_, "refund_items", "refund_id");
  // Unless every one of these columns exists, changes can't be traced to days, so no observer is
  // installed and covers always answers false. order_discounts alone is optional.
  trackable_ = ordersId_ >= 0 && ordersCreated_ >= 0 && itemsOrder_ >= 0 && paymentsCreated_ >= 0 &&
               refundsId_ >= 0 && refundsCreated_ >= 0 && refundItemsRefund_ >= 0;
  if (trackable_) observer_ = db_->AddRowObserver([this](const RowChange& c) { observe(c); });
}

// The observer's lambda captures this, so it is removed before the object goes away.
ReportDays::~ReportDays() {
  if (observer_) db_->RemoveRowObserver(observer_);
}

// Runs for each changed row and only records what was touched; the database reads that turn this
// into days happen later in resolvePending.
void ReportDays::observe(const RowChange& change) {
  auto noteDay = [this](const std::optional<std::string>& t) {
    // The first 10 characters of a timestamp are its local date; NULL or shorter values are
    // skipped.
    if (t && t->size() >= 10) pendingDays_.push_back(t->substr(0, 10));
  };
  auto noteOrder = [this](const std::optional<std::string>& id) {
    if (id) pendingOrders_.insert(*id);
  };
  const std::string_view table = change.table();
  std::lock_guard lock(pmu_);
  // Once everything is marked stale, single changes add nothing more.
  if (pendingAll_) return;
  if (table == "orders") {
    noteDay(change.before(ordersCreated_));
    noteDay(change.after(ordersCreated_));
    // Its status decides whether its payments count, on their own days.
    noteOrder(change.before(ordersId_));
    noteOrder(change.after(ordersId_));
  } else if (table == "order_items") {
    noteOrder(change.before(itemsOrder_));
    noteOrder(change.after(itemsOrder_));
  } else if (table == "order_discounts" && discountsOrder_ >= 0) {
    // Discounts feed the orders' and lines' sums through their order.
    noteOrder(change.before(discountsOrder_));
    noteOrder(change.after(discountsOrder_));
  } else if (table == "payments") {
    noteDay(change.before(paymentsCreated_));
    noteDay(change.after(paymentsCreated_));
  } else if (table == "refunds") {
    // Refunds count on their own day.
    noteDay(change.before(refundsCreated_));
    noteDay(change.after(refundsCreated_));
  } else if (table == "refund_items") {
    // A refund line's day is the day of its refund, which takes a read to find, so the refund id
    // is kept instead.
    if (auto id = change.before(refundItemsRefund_)) pendingRefunds_.insert(*id);
    if (auto id = change.after(refundItemsRefund_)) pendingRefunds_.insert(*id);
  } else {
    return;
  }
  // A bulk change: forget everything rather than keep a long list.
  if (pendingDays_.size() + pendingOrders_.size() + pendingRefunds_.size() > 20000) {
    // resolvePending turns this flag into a single global epoch bump.
    pendingAll_ = true;
    pendingDays_.clear();
    pendingOrders_.clear();
    pendingRefunds_.clear();
  }
}

// Takes the pending sets under pmu_ and resolves them outside the lock, so observe never waits on
// queries. Each touched day has its epoch raised by one. An order raises its opening day and the
// day of each of its payments. A refund line raises its refund's day.
Status ReportDays::resolvePending() {
  std::vector<std::string> days;
  std::unordered_set<std::string> orders;
  std::unordered_set<std::string> refunds;
  {
    std::lock_guard lock(pmu_);
    // Raising allEpoch_ makes every cached day of every kind stale at once.
    if (pendingAll_) {
      pendingAll_ = false;
      ++allEpoch_;
    }
    days.swap(pendingDays_);
    orders.swap(pendingOrders_);
    refunds.swap(pendingRefunds_);
  }
  for (const auto& id : refunds) {
    auto st = db_->Query("SELECT substr(created_at, 1, 10) FROM refunds WHERE id = ?", {id}, [&](const Row& r) {
      // A refund that has already been deleted yields no row here; its day was noted from the
      // before image in observe's refunds branch.
      if (!r.isNull(0)) ++dayEpochs_[r.text(0)];
    });
    // The pending sets were already swapped out, so after a failure the global epoch is raised to
    // keep any unresolved day from looking fresh.
    if (!st) {
      ++allEpoch_;
      return st;
    }
  }
  for (const auto& d : days) ++dayEpochs_[d];
  for (const auto& id : orders) {
    // The order's own day, and the days its payments were made.
    auto st = db_->Query(
        "SELECT substr(created_at, 1, 10) FROM orders WHERE id = ? "
        "UNION SELECT substr(created_at, 1, 10) FROM payments WHERE order_id = ?",
        {id, id}, [&](const Row& r) {
          if (!r.isNull(0)) ++dayEpochs_[r.text(0)];
        });
    if (!st) {
      // Unknown which days changed: start over.
      ++allEpoch_;
      return st;
    }
  }
  return {};
}

// A day with no epoch entry counts as epoch 0, which matches a Day filled before any change
// touched it.
bool ReportDays::fresh(const Day& d, const std::string& day) const {
  auto it = dayEpochs_.find(day);
  return d.all == allEpoch_ && d.epoch == (it == dayEpochs_.end() ? 0 : it->second);
}

// Only ranges between two real dates can use the cache, and never one ending in year 9999, where
// dayAfter runs out of dates.
bool ReportDays::covers(const std::string& from, const std::string& to) const {
  if (!trackable_ || !isDate(from) || !isDate(to) || to.substr(0, 4) == "9999") return false;
  if (from > to) return true;  // an empty range
  // At most kMaxDays days, judged by the years and days of the year.
  const int years = std::stoi(to.substr(0, 4)) - std::stoi(from.substr(0, 4));
  // Judged by years alone: kMaxDays / 366 is 10, so 2014 to 2024 passes and 2014 to 2025 does not.
  return years <= kMaxDays / 366;
}

// Calls fn once for each date from `from` to `to`, in order, with that day's groups; days with no
// rows get an empty map.
Status ReportDays::eachDay(Kind kind, const std::string& from, const std::string& to,
                           const std::function<void(const std::string&, const Groups&)>& fn) {
  if (from > to) return {};
  // Pending changes must become epochs before freshness is checked.
  if (auto st = resolvePending(); !st) return st;
  auto& cache = days_[kind];
  std::string firstStale, lastStale;
  // Only the first and last stale days are kept, and one query then refills the whole span between
  // them, fresh days included: if the 1st and 5th are stale, the 1st through the 5th are read
  // again.
  for (std::string d = from; !d.empty() && d <= to; d = dayAfter(d)) {
    auto it = cache.find(d);
    if (it == cache.end() || !fresh(it->second, d)) {
      if (firstStale.empty()) firstStale = d;
      lastStale = d;
    }
  }
  if (!firstStale.empty()) {
    const KindQuery& q = kQueries[kind];
    std::map<std::string, Groups> filled;
    // "{range}" becomes "col >= ? AND col < ?", bound to the first stale day and to the day after
    // the last, so the whole last day is included.
    const std::string sql = fmt::format(fmt::runtime(q.sql), fmt::arg("range", fmt::format("{0} >= ? AND {0} < ?",
                                                                                          rangeColumn(kind))));
    auto st = db_->Query(sql, {firstStale, dayAfter(lastStale)}, [&](const Row& r) {
      std::string key;
      for (int c = 1; c <= q.keys; ++c) {
        if (c > 1) key += kSep;
        // With zero key columns the key is "", which is how daily and the ikram sums find their
        // single group.
        key += r.isNull(c) ? std::string(kNull) : r.text(c);
      }
      Sums sums;
      for (int c = 0; c < q.values; ++c) sums.v[c] = r.int64(1 + q.keys + c);
      // Rows are filed under their day column; a day in the span with no rows simply gets no
      // entry.
      filled[r.text(0)][key] = std::move(sums);
    });
    if (!st) return st;
    // Every day in the span is stored, with empty groups if it had no rows, so it is not queried
    // again until a change touches it.
    for (std::string d = firstStale; !d.empty() && d <= lastStale; d = dayAfter(d)) {
      auto it = dayEpochs_.find(d);
      Day& day = cache[d];
      day.all = allEpoch_;
      // Stamps the day with the current epochs, so fresh holds until the next change that touches
      // this day or everything.
      day.epoch = it == dayEpochs_.end() ? 0 : it->second;
      auto f = filled.find(d);
      day.groups = f == filled.end() ? Groups{} : std::move(f->second);
    }
  }
  // cache[d] exists for every date here, because every stale day was just filled.
  for (std::string d = from; !d.empty() && d <= to; d = dayAfter(d)) fn(d, cache[d].groups);
  return {};
}

// Adds up each key's sums over all days of the range; the day itself is dropped.
Result<ReportDays::Groups> ReportDays::sums(Kind kind, const std::string& from, const std::string& to) {
  Groups total;
  auto st = eachDay(kind, from, to, [&](const std::string&, const Groups& groups) {
    for (const auto& [key, sums] : groups) {
      Sums& t = total[key];
      for (size_t i = 0; i < sums.v.size(); ++i) t.v[i] += sums.v[i];
    }
  });
  if (!st) return std::unexpected(st.error());
  return total;
}

namespace {

// Descending by one value; ties by key so the order is stable run to run.
template <class T, class Value>
void sortDesc(std::vector<std::pair<std::string, T>>& rows, Value value) {
  std::sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
    if (value(a.second) != value(b.second)) return value(a.second) > value(b.second);
    return a.first < b.first;
  });
}

// Drops the sort keys and keeps the rows in their sorted order.
template <class T>
std::vector<T> values(std::vector<std::pair<std::string, T>>&& rows) {
  std::vector<T> out;
  out.reserve(rows.size());
  for (auto& r : rows) out.push_back(std::move(r.second));
  return out;
}

}  // namespace

// Makes one row per day that had sold checks. Payments, cancels and ikram are then added only to
// those days, so a day with only payments gets no row.
Result<std::vector<DailySalesRow>> ReportDays::daily(const std::string& from, const std::string& to) {
  std::vector<DailySalesRow> out;
  std::map<std::string, size_t> byDate;
  auto st = eachDay(kOrders, from, to, [&](const std::string& day, const Groups& groups) {
    auto it = groups.find("");
    if (it == groups.end()) return;
    DailySalesRow row;
    row.date = day;
    row.orderCount = it->second.v[0];
    row.grandTotal = it->second.v[1];
    row.taxTotal = it->second.v[2];
    row.discountTotal = it->second.v[3];
    // byDate lets the later passes find a day's row by its date.
    byDate[day] = out.size();
    out.push_back(std::move(row));
  });
  if (!st) return std::unexpected(st.error());
  if (out.empty()) return out;
  // Payments on the day they were made; cancelled lines by their order's
  // day. A failed part fails the report: a silent 0 would read as no cash.
  st = eachDay(kPayments, from, to, [&](const std::string& day, const Groups& groups) {
    auto it = byDate.find(day);
    if (it == byDate.end()) return;
    DailySalesRow& row = out[it->second];
    for (const auto& [method, sums] : groups) {
      // Only these three method names fill columns; payments with any other method are left out of
      // the day's split.
      if (method == "cash") row.cashTotal = sums.v[0];
      if (method == "card") row.cardTotal = sums.v[0];
      if (method == "other") row.otherTotal = sums.v[0];
    }
  });
  if (!st) return std::unexpected(st.error());
  st = eachDay(kCancels, from, to, [&](const std::string& day, const Groups& groups) {
    auto it = byDate.find(day);
    if (it == byDate.end()) return;
    // Adds up the count of cancelled lines (v[0]) across every name on that day.
    for (const auto& [name, sums] : groups) out[it->second].cancelCount += sums.v[0];
  });
  if (!st) return std::unexpected(st.error());
  st = eachDay(kComplimentary, from, to, [&](const std::string& day, const Groups& groups) {
    auto it = byDate.find(day);
    auto g = groups.find("");
    if (it == byDate.end() || g == groups.end()) return;
    // v[2] is the value of the ikram lines at list price, not their count.
    out[it->second].complimentaryTotal = g->second.v[2];
  });
  if (!st) return std::unexpected(st.error());
  return out;
}

// Summed over the range by menu item id and line name, so one item sold under two names gives two
// rows. The values are units sold, revenue and cancelled units.
Result<std::vector<ProductSalesRow>> ReportDays::products(const std::string& from, const std::string& to) {
  auto groups = sums(kProducts, from, to);
  if (!groups) return std::unexpected(groups.error());
  std::vector<std::pair<std::string, ProductSalesRow>> rows;
  for (const auto& [key, s] : *groups) {
    auto parts = splitKey(key);
    rows.emplace_back(key, ProductSalesRow{keyText(parts[0]), keyText(parts[1]), s.v[0], s.v[1], s.v[2]});
  }
  sortDesc(rows, [](const ProductSalesRow& r) { return r.revenue; });
  return values(std::move(rows));
}

Result<std::vector<CategorySalesRow>> ReportDays::categories(const std::string& from, const std::string& to) {
  auto groups = sums(kProducts, from, to);
  if (!groups) return std::unexpected(groups.error());
  // The menu item's current category, as the report joins it today.
  std::unordered_map<std::string, std::optional<std::string>> categoryOf;
  std::unordered_map<std::string, std::string> nameOf;
  auto st = db_->Query("SELECT id, category_id FROM menu_items", {}, [&](const Row& r) {
    categoryOf[r.text(0)] = r.optText(1);
  });
  if (!st) return std::unexpected(st.error());
  st = db_->Query("SELECT id, name FROM categories", {}, [&](const Row& r) { nameOf[r.text(0)] = r.text(1); });
  if (!st) return std::unexpected(st.error());

  struct Acc {
    std::string id;
    std::optional<std::string> name;
    int64_t quantity = 0, revenue = 0;
  };
  std::map<std::string, Acc> acc;
  for (const auto& [key, s] : *groups) {
    // v[3] counts lines that are neither cancelled nor ikram; a group with none of them adds
    // nothing to the category rows.
    if (s.v[3] == 0) continue;  // only cancelled lines
    const std::string menuItem = splitKey(key)[0];
    std::optional<std::string> category;
    if (!isNullKey(menuItem)) {
      auto it = categoryOf.find(menuItem);
      if (it != categoryOf.end()) category = it->second;
    }
    std::optional<std::string> name;
    if (category) {
      auto n = nameOf.find(*category);
      if (n != nameOf.end()) name = n->second;
    }
    // Groups by category id and name together, using kNull for whichever is missing. So items with
    // no category and items whose category row is gone fall under different keys.
    const std::string group = (category ? *category : std::string(kNull)) + kSep + (name ? *name : std::string(kNull));
    Acc& a = acc[group];
    a.id = category.value_or("");
    a.name = name;
    a.quantity += s.v[0];
    a.revenue += s.v[1];
  }
  std::vector<std::pair<std::string, CategorySalesRow>> rows;
  for (auto& [key, a] : acc) {
    // A missing name shows as "Diğer", with an empty id when the item has no category.
    rows.emplace_back(key, CategorySalesRow{a.id, a.name.value_or("Diğer"), a.quantity, a.revenue});
  }
  sortDesc(rows, [](const CategorySalesRow& r) { return r.revenue; });
  return values(std::move(rows));
}

Result<std::vector<WaiterSalesRow>> ReportDays::waiters(const std::string& from, const std::string& to) {
  auto groups = sums(kWaiters, from, to);
  if (!groups) return std::unexpected(groups.error());
  std::unordered_map<std::string, std::string> nameOf;
  auto st = db_->Query("SELECT id, name FROM users", {}, [&](const Row& r) { nameOf[r.text(0)] = r.text(1); });
  if (!st) return std::unexpected(st.error());
  std::vector<std::pair<std::string, WaiterSalesRow>> rows;
  for (const auto& [key, s] : *groups) {
    // A NULL waiter, or one no longer in users, shows as "Bilinmeyen".
    auto it = isNullKey(key) ? nameOf.end() : nameOf.find(key);
    rows.emplace_back(key, WaiterSalesRow{keyText(key), it == nameOf.end() ? "Bilinmeyen" : it->second, s.v[0],
                                          s.v[1]});
  }
  sortDesc(rows, [](const WaiterSalesRow& r) { return r.revenue; });
  return values(std::move(rows));
}

Result<std::vector<HourlySalesRow>> ReportDays::hours(const std::string& from, const std::string& to) {
  auto groups = sums(kHours, from, to);
  if (!groups) return std::unexpected(groups.error());
  std::vector<std::pair<std::string, HourlySalesRow>> rows;
  for (const auto& [key, s] : *groups) rows.emplace_back(key, HourlySalesRow{keyInt(key), s.v[0], s.v[1]});
  // Sorted by hour, with NULL first.
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return intKeyLess(a.first, b.first); });
  return values(std::move(rows));
}

Result<std::vector<PaymentMethodRow>> ReportDays::methods(const std::string& from, const std::string& to) {
  auto groups = sums(kPayments, from, to);
  if (!groups) return std::unexpected(groups.error());
  std::vector<std::pair<std::string, PaymentMethodRow>> rows;
  // The values are the payment sum and the count, in that order.
  for (const auto& [key, s] : *groups) rows.emplace_back(key, PaymentMethodRow{keyText(key), s.v[0], s.v[1]});
  sortDesc(rows, [](const PaymentMethodRow& r) { return r.total; });
  return values(std::move(rows));
}

Result<std::vector<PaymentTypeRow>> ReportDays::types(const std::string& from, const std::string& to) {
  auto groups = sums(kPaymentTypes, from, to);
  if (!groups) return std::unexpected(groups.error());
  std::vector<std::pair<std::string, PaymentTypeRow>> rows;
  for (const auto& [key, s] : *groups) {
    auto parts = splitKey(key);
    rows.emplace_back(key, PaymentTypeRow{keyText(parts[0]), keyText(parts[1]), s.v[0], s.v[1]});
  }
  sortDesc(rows, [](const PaymentTypeRow& r) { return r.total; });
  return values(std::move(rows));
}

Result<std::vector<CancellationRow>> ReportDays::cancellations(const std::string& from, const std::string& to) {
  auto groups = sums(kCancels, from, to);
  if (!groups) return std::unexpected(groups.error());
  std::vector<std::pair<std::string, CancellationRow>> rows;
  // v[1] and v[2] are the units and line total of the cancelled lines; v[0], the line count, is
  // not used here.
  for (const auto& [key, s] : *groups) rows.emplace_back(key, CancellationRow{keyText(key), s.v[1], s.v[2]});
  sortDesc(rows, [](const CancellationRow& r) { return r.lostValue; });
  return values(std::move(rows));
}

Result<std::vector<TaxBreakdownRow>> ReportDays::tax(const std::string& from, const std::string& to,
                                                     bool pricesIncludeTax) {
  // Included: tax = charged - charged*100/(100+rate) in whole kuruş, so 1180 at 18 gives 1180-1000
  // = 180, and 1000 at 10 gives 1000-909 = 91. Added: charged*rate/100, so 1000 at 18 gives 180. A
  // rate of 0 gives no tax.
  auto groups = sums(pricesIncludeTax ? kTaxIncluded : kTaxAdded, from, to);
  if (!groups) return std::unexpected(groups.error());
  std::vector<std::pair<std::string, TaxBreakdownRow>> rows;
  for (const auto& [key, s] : *groups) rows.emplace_back(key, TaxBreakdownRow{keyInt(key), s.v[0], s.v[1]});
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return intKeyLess(a.first, b.first); });
  return values(std::move(rows));
}

// Options report: by revenue, then units, then group and option name (the
// direct query's order).
Result<std::vector<OptionSalesRow>> ReportDays::options(const std::string& from, const std::string& to) {
  auto groups = sums(kOptions, from, to);
  if (!groups) return std::unexpected(groups.error());
  std::vector<OptionSalesRow> rows;
  for (const auto& [key, s] : *groups) {
    auto parts = splitKey(key);
    // Keys that don't have exactly three parts are skipped.
    if (parts.size() != 3) continue;
    rows.push_back(OptionSalesRow{keyText(parts[0]), keyText(parts[1]), keyText(parts[2]), s.v[0], s.v[1]});
  }
  std::sort(rows.begin(), rows.end(), [](const OptionSalesRow& a, const OptionSalesRow& b) {
    if (a.revenue != b.revenue) return a.revenue > b.revenue;
    if (a.quantity != b.quantity) return a.quantity > b.quantity;
    if (a.groupName != b.groupName) return a.groupName < b.groupName;
    if (a.name != b.name) return a.name < b.name;
    return a.optionId < b.optionId;
  });
  return rows;
}

// Kept per day and method rather than summed, so netDaily can take each refund off its own day.
Result<std::vector<RefundDayRow>> ReportDays::refunds(const std::string& from, const std::string& to) {
  std::vector<RefundDayRow> out;
  auto st = eachDay(kRefunds, from, to, [&](const std::string& day, const Groups& groups) {
    for (const auto& [method, s] : groups) out.push_back(RefundDayRow{day, keyText(method), s.v[0], s.v[1], s.v[2]});
  });
  if (!st) return std::unexpected(st.error());
  return out;
}

// Summed over the range by rate and sorted by rate, with NULL first.
Result<std::vector<RefundTaxRow>> ReportDays::refundTax(const std::string& from, const std::string& to) {
  auto groups = sums(kRefundTax, from, to);
  if (!groups) return std::unexpected(groups.error());
  std::vector<std::pair<std::string, RefundTaxRow>> rows;
  for (const auto& [key, s] : *groups) rows.emplace_back(key, RefundTaxRow{keyInt(key), s.v[0], s.v[1]});
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return intKeyLess(a.first, b.first); });
  return values(std::move(rows));
}

}  // namespace brivex
