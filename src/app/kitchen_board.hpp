#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "domain/order.hpp"
#include "printing/receipt_service.hpp"

namespace brivex {

class AuthService;
class EventLogRepository;
class MenuService;
class OrderService;
class SettingRepository;

// The kitchen screen's board: open orders with lines in the kitchen's hands,
// each line with its print station and the time it was sent. The schema has
// no "sent at" column, so each send leaves a small "kitchen.sent" row in
// event_logs naming the lines it sent.
//
// Thread-safe: stateless over its services and repositories.
class KitchenBoard {
 public:
  KitchenBoard(std::shared_ptr<OrderService> orders, std::shared_ptr<MenuService> menu,
               std::shared_ptr<AuthService> users, std::shared_ptr<EventLogRepository> events,
               std::shared_ptr<SettingRepository> settings, std::shared_ptr<const Clock> clock = systemClock());

  // Notes when each line of a send reached the kitchen; the kitchen screen's
  // clock runs from it. A failure is logged: only that clock depends on it.
  void recordKitchenSend(const Order& order, const ItemIDSet& sentIds);

  // {"now","warn_minutes","late_minutes","orders":[{id, order_number,
  // table_name, waiter_name, status, active, sent_at, note, items:[{id,name,
  // quantity,note,status,station,sent_at}]}]}: orders with lines in the
  // kitchen (active) or ready, oldest send first. Fails only when the open
  // orders cannot be read ("siparişler okunamadı: …").
  [[nodiscard]] Result<nlohmann::ordered_json> Board();

  // Drops send records older than 30 days: they only matter while an order is open.
  void pruneOldSends();

 private:
  // A whole number of minutes from the settings, or `fallback`.
  int64_t kitchenMinutes(const std::string& key, int64_t fallback);

  std::shared_ptr<OrderService> orders_;
  std::shared_ptr<MenuService> menu_;
  std::shared_ptr<AuthService> users_;
  std::shared_ptr<EventLogRepository> events_;
  std::shared_ptr<SettingRepository> settings_;
  std::shared_ptr<const Clock> clock_;
};

}  // namespace brivex
