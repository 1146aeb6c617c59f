/*
 * Builds the kitchen screen's board from the open orders and keeps the send records that date each
 * line. recordKitchenSend appends one "kitchen.sent" event per send that names the sent line ids.
 * Board reads those events back for each order and takes the earliest send naming a line as that
 * line's sent time. It then builds one card per order that still has lines in the kitchen or
 * ready, oldest first. pruneOldSends trims the records by age, and kitchenMinutes reads the warn
 * and late thresholds from the settings on every call.
 */
#include "app/kitchen_board.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "app/app.hpp"
#include "core/json_body.hpp"
#include "domain/json.hpp"
#include "core/log.hpp"
#include "domain/enums.hpp"
#include "repository/event_log_repo.hpp"
#include "repository/setting_repo.hpp"
#include "service/auth_service.hpp"
#include "service/menu_service.hpp"
#include "service/order_service.hpp"

namespace brivex {

namespace {

constexpr std::string_view kKitchenAggregate = "kitchen";
constexpr std::string_view kKitchenSent = "kitchen.sent";
constexpr int64_t kDefaultWarnMinutes = 10;
constexpr int64_t kDefaultLateMinutes = 20;
// How long send records are kept.
constexpr int64_t kKeepDays = 30;

// Sent or preparing are the lines the kitchen still has to finish; only these make a card active
// and set the card's sent time.
bool kitchenLine(const OrderItem& i) {
  return i.status == item_status::kSent || i.status == item_status::kPreparing;
}

// Lines the screen shows: everything sent, including what is done or
// cancelled (struck through), but not what is still being taken or paid.
bool shownLine(const OrderItem& i) {
  return i.status != item_status::kNew && i.status != item_status::kPaid;
}

}  // namespace

KitchenBoard::KitchenBoard(std::shared_ptr<OrderService> orders, std::shared_ptr<MenuService> menu,
                           std::shared_ptr<AuthService> users, std::shared_ptr<EventLogRepository> events,
                           std::shared_ptr<SettingRepository> settings, std::shared_ptr<const Clock> clock)
    : orders_(std::move(orders)),
      menu_(std::move(menu)),
      users_(std::move(users)),
      events_(std::move(events)),
      settings_(std::move(settings)),
      clock_(std::move(clock)) {}

void KitchenBoard::recordKitchenSend(const Order& o, const ItemIDSet& ids) {
  // An empty send leaves no record at all.
  if (ids.empty()) return;
  nlohmann::ordered_json payload;
  auto list = nlohmann::ordered_json::array();
  // Ids are written in the order's line order, and an id that is not a line of this order is left
  // out; if none match, the record names an empty list.
  for (const auto& item : o.items) {
    if (ids.contains(item.id)) list.push_back(item.id);
  }
  payload["item_ids"] = std::move(list);
  EventLogEntry e;
  e.aggregateType = kKitchenAggregate;
  e.aggregateId = o.id;
  e.eventType = kKitchenSent;
  e.payload = encodeJSON(payload);
  // The order as the send left it carries the moment of the send; this may
  // run a little later or out of turn.
  e.createdAt = o.updatedAt.isZero() ? clock_->now() : o.updatedAt;
  if (auto r = events_->Append(e); !r) logf("[KITCHEN] gönderim zamanı kaydedilemedi: {}", r.error().message());
}

void KitchenBoard::pruneOldSends() {
  // 30 days in nanoseconds is 30*24*3600*10^9 = 2.592e15, well inside int64.
  const Timestamp cutoff = clock_->now().addNanos(-kKeepDays * 24 * 3600 * 1000000000LL);
  if (auto n = events_->PruneBefore(std::string(kKitchenAggregate), cutoff.toStored()); !n) {
    logf("[KITCHEN] eski gönderim kayıtları silinemedi: {}", n.error().message());
  }
}

// A value is accepted only when its leading integer is between 1 and 1439, so under a day; "0",
// "1440", a negative number, or an empty or missing setting gives the fallback, e.g. the default
// 10 for warn.
int64_t KitchenBoard::kitchenMinutes(const std::string& key, int64_t fallback) {
  auto v = settings_->Get(key);
  if (!v || v->empty()) return fallback;
  auto n = scanLeadingInt(*v);
  return n && *n > 0 && *n < 24 * 60 ? *n : fallback;
}

Result<nlohmann::ordered_json> KitchenBoard::Board() {
  auto orders = orders_->GetOpenOrders();
  if (!orders) return wrapErr(orders.error(), "siparişler okunamadı");

  // Reference data; a failed read only costs names and stations.
  const std::map<std::string, std::string> stations = menu_->PrintStations();
  std::map<std::string, std::string> names;
  // A failed user read leaves the name map empty, so every waiter_name comes out as "".
  if (auto users = users_->GetAllUsers()) {
    for (const auto& u : *users) names[u.id] = u.name;
  }
  // Menu items with no station entry count as "kitchen"; only an explicit "none" marks items that
  // are never prepared.
  auto stationOf = [&](const std::string& menuItemId) -> std::string {
    auto s = stations.find(menuItemId);
    return s == stations.end() ? "kitchen" : s->second;
  };

  struct Card {
    Timestamp sentAt;
    nlohmann::ordered_json json;
  };
  std::vector<Card> cards;
  for (const auto& o : *orders) {
    // Lines of no station ("none") are never the kitchen's, whatever their state.
    bool inKitchen = false;
    bool hasReady = false;
    for (const auto& i : o.items) {
      if (stationOf(i.menuItemId) == "none") continue;
      inKitchen = inKitchen || kitchenLine(i);
      hasReady = hasReady || i.status == item_status::kReady;
    }
    // An order whose station lines are all new, paid, done or cancelled gets no card; ready lines
    // alone still give a card, marked active false.
    if (!inKitchen && !hasReady) continue;

    // When each line was sent: the first send that named it.
    std::map<std::string, Timestamp> sentAt;
    EventLogFilter f;
    f.aggregateType = kKitchenAggregate;
    f.aggregateId = o.id;
    f.eventType = kKitchenSent;
    // At most 1000 send records are read per order.
    f.limit = 1000;
    if (auto rows = events_->List(f)) {
      for (const auto& row : *rows) {
        // The payload is parsed without exceptions, so a malformed payload is skipped instead of
        // failing the whole board.
        const auto doc = nlohmann::json::parse(row.payload, nullptr, false);
        if (!doc.is_object() || !doc.contains("item_ids") || !doc["item_ids"].is_array()) continue;
        for (const auto& id : doc["item_ids"]) {
          if (!id.is_string()) continue;
          // A line sent more than once keeps its earliest time: sends at 12:00 and 12:05 that both
          // name line A give line A 12:00.
          auto [it, fresh] = sentAt.emplace(id.get<std::string>(), row.createdAt);
          if (!fresh && row.createdAt < it->second) it->second = row.createdAt;
        }
      }
    }

    Card card;
    auto lines = nlohmann::ordered_json::array();
    for (const auto& i : o.items) {
      if (!shownLine(i)) continue;
      const std::string station = stationOf(i.menuItemId);
      if (station == "none") continue;  // never prepared: nothing to show
      auto s = sentAt.find(i.id);
      // A line with no send record, because it was pruned or never written, falls back to its own
      // creation time.
      const Timestamp sent = s != sentAt.end() ? s->second : i.createdAt;
      // The card's time is the earliest send among its kitchen lines only, so ready or done lines
      // do not make an order look older.
      if (kitchenLine(i) && (card.sentAt.isZero() || sent < card.sentAt)) card.sentAt = sent;
      nlohmann::ordered_json line;
      line["id"] = i.id;
      line["name"] = i.name;
      line["quantity"] = i.quantity;
      line["note"] = i.note;
      line["status"] = i.status;
      line["station"] = station;
      line["sent_at"] = sent.toJSON();
      // What was chosen, as on the line ({id, group_id, group_name, name, price_delta}).
      if (!i.options.empty()) line["options"] = toJSON(i.options);
      lines.push_back(std::move(line));
    }
    if (lines.empty()) continue;
    // A card with only ready or finished lines has no kitchen time and is dated by the order's
    // creation instead.
    if (card.sentAt.isZero()) card.sentAt = o.createdAt;
    auto& j = card.json;
    j["id"] = o.id;
    j["order_number"] = o.orderNumber;
    j["table_name"] = o.table ? o.table->name : "";
    // A paket order has no table: the screen names it by its kind and customer.
    j["order_type"] = o.orderType;
    if (o.customerName) j["customer_name"] = *o.customerName;
    j["waiter_name"] = names.contains(o.waiterId) ? names[o.waiterId] : "";
    j["status"] = o.status;
    j["active"] = inKitchen;
    j["sent_at"] = card.sentAt.toJSON();
    j["note"] = o.note;
    j["items"] = std::move(lines);
    cards.push_back(std::move(card));
  }
  // stable_sort keeps the open-order listing order among cards sent at the same moment.
  std::stable_sort(cards.begin(), cards.end(), [](const Card& a, const Card& b) { return a.sentAt < b.sentAt; });

  nlohmann::ordered_json out;
  out["now"] = clock_->now().toJSON();
  // The thresholds are read on each call, so a settings change shows on the next board.
  out["warn_minutes"] = kitchenMinutes("kitchen_warn_minutes", kDefaultWarnMinutes);
  out["late_minutes"] = kitchenMinutes("kitchen_late_minutes", kDefaultLateMinutes);
  auto list = nlohmann::ordered_json::array();
  for (auto& c : cards) list.push_back(std::move(c.json));
  out["orders"] = std::move(list);
  return out;
}

}  // namespace brivex
