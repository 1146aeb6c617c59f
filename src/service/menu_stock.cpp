/*
 * Keeps a menu item's sale flag and optional unit count in step with sales, returns and manual
 * settings. Take, Give and Set each work out the new pair and pass it to store, which skips an
 * unchanged pair, writes through the item repository and, when a publisher is set, queues one
 * stock payload for after the commit.
 */
#include "service/menu_stock.hpp"

#include <fmt/format.h>

#include "domain/events.hpp"

namespace brivex {

// An uncounted item gets no remaining key at all, rather than a null one.
nlohmann::ordered_json stockJSON(const std::string& id, bool available, std::optional<int64_t> remaining) {
  nlohmann::ordered_json j;
  j["id"] = id;
  j["available"] = available;
  if (remaining) j["remaining"] = *remaining;
  return j;
}

Status MenuStock::store(const MenuItem& before, bool available, std::optional<int64_t> remaining) {
  // An unchanged pair writes nothing and announces nothing, so Set repeating the current values is
  // silent.
  if (before.available == available && before.remaining == remaining) return {};
  if (auto st = items_->SetStock(before.id, available, remaining); !st) return st;
  if (publish_) {
    // The publisher is copied into the closure so it outlives this call; the payload is built now,
    // from the values just written.
    items_->db()->AfterCommit([publish = publish_, payload = stockJSON(before.id, available, remaining)]() mutable {
      publish(events::kMenuUpdated, std::move(payload));
    });
  }
  return {};
}

Status MenuStock::Take(const MenuItem& item, int64_t units) {
  if (units <= 0) return {};
  const bool out = !item.available || (item.remaining && *item.remaining <= 0);
  if (out) return refused(fmt::format("ürün tükendi: {}", item.name));
  if (!item.remaining) return {};
  // Example: with remaining 2, taking 3 is refused; taking 2 leaves 0, so store gets available
  // false and remaining 0.
  if (*item.remaining < units) return refused(fmt::format("yalnızca {} adet kaldı: {}", *item.remaining, item.name));
  const int64_t left = *item.remaining - units;
  return store(item, left > 0, left);
}

Status MenuStock::Give(const std::string& menuItemId, int64_t units) {
  if (units <= 0) return {};
  auto item = items_->GetByID(menuItemId);
  // A missing item drops the units without error; any other lookup error is passed on.
  if (!item) return item.error().isNotFound() ? Status{} : Status(std::unexpected(item.error()));
  if (!item->remaining) return {};
  // Run out by its count: the returned units put it back on sale. An item
  // marked "tükendi" by hand stays so whatever its count says.
  const bool available = item->available || *item->remaining <= 0;
  return store(*item, available, *item->remaining + units);
}

Result<MenuItem> MenuStock::Set(const std::string& menuItemId, bool available, std::optional<int64_t> remaining) {
  if (remaining && *remaining < 0) return invalid("kalan adet negatif olamaz");
  if (remaining && *remaining > kMaxRemaining) return invalid(fmt::format("kalan adet en fazla {} olabilir", kMaxRemaining));
  auto item = items_->GetByID(menuItemId);
  if (!item) return std::unexpected(item.error());
  if (remaining && *remaining == 0) available = false;
  if (auto st = store(*item, available, remaining); !st) return std::unexpected(st.error());
  item->available = available;
  item->remaining = remaining;
  return item;
}

}  // namespace brivex
