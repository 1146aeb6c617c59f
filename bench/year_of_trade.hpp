#pragma once

// A generated year of trade for report benchmarks and for the tests that
// compare report queries on it: a fixed seed, so every run writes the same
// rows. At scale 1.0 about 150k orders (97 % paid), 600k lines and 180k
// payments over 2025, with what real trade brings: late orders past
// midnight, payments on the next day, cancelled lines, cancelled orders,
// chosen options on about a quarter of the lines,
// lines of menu items and waiters that no longer exist, and the last 50
// orders still open (the tables of the evening).

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "db/database.hpp"

namespace brivex::bench {

struct YearOfTrade {
  int64_t orders = 0;
  int64_t lines = 0;
  int64_t payments = 0;
  int64_t options = 0;  // chosen options on the lines (order_item_options)
};

namespace year_detail {

// splitmix64: small, fast and the same everywhere.
struct Rng {
  uint64_t s;
  uint64_t next() {
    uint64_t z = (s += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  int64_t below(int64_t n) { return static_cast<int64_t>(next() % static_cast<uint64_t>(n)); }
};

inline int daysIn(int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return kDays[month - 1];
}

// Stored local text at +03:00; minute-of-year may run past the last day.
inline std::string stamp(int dayOfYear, int minuteOfDay, int second, int tenth) {
  int month = 1;
  dayOfYear += minuteOfDay / 1440;
  minuteOfDay %= 1440;
  int day = dayOfYear;
  int year = 2025;
  while (day >= daysIn(month)) {
    day -= daysIn(month);
    if (++month > 12) {
      month = 1;
      ++year;
    }
  }
  std::string s = fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", year, month, day + 1,
                              minuteOfDay / 60, minuteOfDay % 60, second);
  if (tenth) s += fmt::format(".{}", tenth);
  return s + "+03:00";
}

}  // namespace year_detail

// Writes the catalogue, staff and a year of orders into db (expected empty of
// orders). scale 1.0 is the full year; tests use a small fraction of it.
inline Result<YearOfTrade> generateYearOfTrade(Database& db, double scale = 1.0) {
  using namespace year_detail;
  Rng rng{20250101};
  YearOfTrade out;
  const int ordersPerDay = std::max(1, static_cast<int>(410 * scale));
  const int64_t taxRates[] = {0, 1, 8, 10, 18, 20};
  const char* methods[] = {"cash", "card", "card", "other"};
  const char* itemStatus[] = {"served", "served", "served", "ready", "new", "sent"};

  auto st = db.Transaction([&]() -> Status {
    for (int c = 0; c < 12; ++c) {
      auto r = db.Exec("INSERT INTO categories (id, name, sort_order, is_active) VALUES (?, ?, ?, 1)",
                       {fmt::format("cat-{}", c), fmt::format("Kategori {}", c), c});
      if (!r) return std::unexpected(r.error());
    }
    // 120 menu items; ids menu-120… appear on lines but no longer exist.
    for (int m = 0; m < 120; ++m) {
      auto r = db.Exec(
          "INSERT INTO menu_items (id, category_id, name, price, tax_rate, is_active) "
          "VALUES (?, ?, ?, ?, ?, 1)",
          {fmt::format("menu-{}", m), fmt::format("cat-{}", m % 12), fmt::format("Ürün {}", m),
           1000 + 250 * (m % 40), taxRates[m % 6]});
      if (!r) return std::unexpected(r.error());
    }
    for (int u = 0; u < 30; ++u) {
      auto r = db.Exec("INSERT INTO users (id, name, pin, role, is_active) VALUES (?, ?, ?, 'waiter', 1)",
                       {fmt::format("waiter-{}", u), fmt::format("Garson {}", u), fmt::format("h{}", u)});
      if (!r) return std::unexpected(r.error());
    }
    for (int t = 0; t < 60; ++t) {
      auto r = db.Exec("INSERT INTO tables (id, name, section) VALUES (?, ?, 'Salon')",
                       {fmt::format("table-{}", t), fmt::format("Masa {}", t + 1)});
      if (!r) return std::unexpected(r.error());
    }

    int64_t number = 0;
    const int64_t total = 365LL * ordersPerDay;
    for (int day = 0; day < 365; ++day) {
      for (int k = 0; k < ordersPerDay; ++k) {
        const std::string id = fmt::format("order-{}", number);
        // Opening hours 10:00 to 01:30 the next morning, busiest at noon and evening.
        int minute = 600 + static_cast<int>(rng.below(930));
        if (rng.below(3) == 0) minute = 720 + static_cast<int>(rng.below(120));
        if (day == 364 && k == 0) minute = 1450;  // the year's last night, past midnight
        const std::string created = stamp(day, minute, static_cast<int>(rng.below(60)),
                                          static_cast<int>(rng.below(10)));
        const int64_t roll = rng.below(100);
        const char* status = number >= total - 50 ? "open" : roll < 97 ? "paid" : "cancelled";
        // Waiters 30–31 were deleted since.
        const std::string waiter = fmt::format("waiter-{}", rng.below(32));
        const int lines = 1 + static_cast<int>(rng.below(7));
        int64_t grand = 0, tax = 0;
        struct Line {
          std::string menu, name, status;
          int64_t qty, unit, rate;
        };
        std::vector<Line> ls;
        for (int l = 0; l < lines; ++l) {
          const int64_t m = rng.below(124);
          Line line;
          line.menu = fmt::format("menu-{}", m);
          // Some items were renamed over the year: one item, two names.
          line.name = (m % 17 == 0 && day > 180) ? fmt::format("Ürün {} (yeni)", m) : fmt::format("Ürün {}", m);
          line.qty = 1 + rng.below(3);
          line.unit = 1000 + 250 * (m % 40);
          line.rate = taxRates[m % 6];
          const bool cancelled = std::string(status) == "cancelled" || rng.below(100) < 3;
          line.status = cancelled ? "cancelled" : itemStatus[rng.below(6)];
          if (!cancelled) {
            grand += line.qty * line.unit;
            tax += line.qty * line.unit - line.qty * line.unit * 100 / (100 + line.rate);
          }
          ls.push_back(std::move(line));
        }
        auto r = db.Exec(
            "INSERT INTO orders (id, order_number, table_id, waiter_id, status, sub_total, tax_total, "
            "grand_total, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {id, fmt::format("Y{:07}", number),
             // One open order per table.
             fmt::format("table-{}", number >= total - 50 ? number - (total - 50) : rng.below(60)), waiter, status,
             grand - tax, tax, grand, created, created});
        if (!r) return std::unexpected(r.error());
        ++out.orders;
        for (size_t l = 0; l < ls.size(); ++l) {
          const Line& line = ls[l];
          // A line added a few minutes after the order; past midnight it is the next day.
          const std::string at = stamp(day, minute + static_cast<int>(l) * 3, static_cast<int>(l), 0);
          auto li = db.Exec(
              "INSERT INTO order_items (id, order_id, menu_item_id, name, quantity, unit_price, "
              "total_price, tax_rate, status, created_at, created_by) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
              {fmt::format("{}-{}", id, l), id, line.menu, line.name, line.qty, line.unit,
               line.qty * line.unit, line.rate, line.status, at, waiter});
          if (!li) return std::unexpected(li.error());
          ++out.lines;
          // Every eighth item takes extras, every eighth from the fourth a
          // single choice: chosen by the line's position, so the random
          // sequence (and every other figure of the year) stays as it was.
          const int64_t m = std::stoll(line.menu.substr(5));
          if (m % 8 == 0 || m % 8 == 4) {
            const bool extra = m % 8 == 0;
            const int64_t pick = (number + static_cast<int64_t>(l)) % 3;
            static const char* kExtras[] = {"Ekstra peynir", "Sucuk", "Yumurta"};
            static const int64_t kDeltas[] = {2000, 3000, 1500};
            static const char* kSugar[] = {"Sade", "Orta", "Şekerli"};
            const std::string optionId = fmt::format("{}-{}", extra ? "extra" : "sugar", pick);
            auto xo = db.Exec(
                "INSERT INTO order_item_options (id, order_item_id, option_id, group_id, group_name, name, "
                "price_delta, sort_order, group_max) VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?)",
                {fmt::format("{}-{}-x", id, l), fmt::format("{}-{}", id, l), optionId,
                 extra ? "group-extras" : "group-sugar", extra ? "Ekstralar" : "Şeker",
                 extra ? kExtras[pick] : kSugar[pick], extra ? kDeltas[pick] : 0, extra ? 2 : 1});
            if (!xo) return std::unexpected(xo.error());
            ++out.options;
          }
        }
        if (std::string(status) != "cancelled" && grand > 0) {
          // Paid after 20–140 minutes, sometimes split in two.
          const int payAt = minute + 20 + static_cast<int>(rng.below(120));
          const bool split = std::string(status) == "paid" && rng.below(4) == 0;
          const int64_t parts = split ? 2 : 1;
          // Open orders have only a part paid so far.
          const int64_t total = std::string(status) == "open" ? grand / 2 : grand;
          for (int64_t p = 0; p < parts; ++p) {
            const int64_t amount = parts == 1 ? total : (p == 0 ? total / 2 : total - total / 2);
            auto pr = db.Exec(
                "INSERT INTO payments (id, order_id, method, amount, processed_by, created_at) "
                "VALUES (?, ?, ?, ?, ?, ?)",
                {fmt::format("{}-p{}", id, p), id, methods[rng.below(4)], amount, waiter,
                 stamp(day, payAt + static_cast<int>(p), static_cast<int>(rng.below(60)), 0)});
            if (!pr) return std::unexpected(pr.error());
            ++out.payments;
          }
        }
        ++number;
      }
    }
    return {};
  });
  if (!st) return std::unexpected(st.error());
  return out;
}

}  // namespace brivex::bench
