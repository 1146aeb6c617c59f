/*
 * Carries out the waiter and kitchen operations on orders: opening an order, adding, changing,
 * splitting and cancelling lines, moving an order between tables, and stepping lines through
 * kitchen states. Each public operation runs its reads and writes as one database transaction
 * through atomically, so when a step fails, what it wrote is rolled back. Operations that change a
 * line's money end in recalcAndReturn or saveTotals, which spread the order's discounts over the
 * lines again before computing and storing the totals. Stock is taken when a line is added and
 * moved by restock when a new line shrinks or goes. Lookups by item id go through findOrderByItem,
 * which refuses lines of closed orders.
 */
#include "service/order_service.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "core/text_clean.hpp"
#include "core/timestamp.hpp"
#include "core/utf8.hpp"
#include "core/uuid.hpp"
#include "domain/enums.hpp"
#include "service/order_totals.hpp"

#include <algorithm>

namespace brivex {
namespace {

// Runs fn in one transaction and hands back its result; fn's error rolls
// everything it wrote back.
template <class T, class F>
Result<T> atomically(Database& db, F&& fn) {
  // out is filled inside the callback and read once the transaction is over; it stays empty until
  // fn has run.
  std::optional<Result<T>> out;
  auto st = db.Transaction([&]() -> Status {
    out.emplace(fn());
    // Returning the error makes Transaction undo the writes, while the full Result, error
    // included, stays in out.
    if (!*out) return std::unexpected(out->error());
    return {};
  });
  // An error reported by Transaction wins over whatever fn returned.
  if (!st) return std::unexpected(st.error());
  return std::move(*out);
}

bool isClosed(const Order& o) { return isClosedOrderStatus(o.status); }

// Linear search over the loaded lines; the pointer points into o.items and holds only while that
// vector is unchanged, and null means no line has the id.
OrderItem* findLine(Order& o, const std::string& itemId) {
  for (auto& item : o.items) {
    if (item.id == itemId) return &item;
  }
  return nullptr;
}

// The note (or cancel reason) as stored and printed: cleaned of what could
// drive the printer or hide text, then held to its length.
Result<std::string> cleanNote(const std::string& note) { return text::field(note, "not", kMaxNoteLength, false); }

// Quantity, note and removal are the waiter's to change until the kitchen
// has the line; after that only a cancel (with its void ticket) changes it.
Status requireNewLine(const OrderItem& line) {
  if (line.status != item_status::kNew) return refused("mutfağa gönderilmiş kalem değiştirilemez; iptal edin");
  return {};
}

// The line a request makes of the item: its portion and options checked
// against what the item offers, the unit price and the name they give.
Result<OrderItem> chosenLine(const MenuItem& m, const AddItemRequest& req) {
  OrderItem item;
  item.name = m.name;
  int64_t unit = m.price;
  // An empty portion id counts as none given.
  const bool portionGiven = req.portionId && !req.portionId->empty();
  // A portion is required whenever the item has portions; a portion sent for an item without any
  // reaches the lookup below, matches nothing and is refused.
  if (!m.portions.empty() || portionGiven) {
    if (!portionGiven) return invalid(fmt::format("porsiyon seçin: {}", m.name));
    const MenuItemPortion* portion = nullptr;
    for (const auto& p : m.portions) {
      if (p.id == *req.portionId) portion = &p;
    }
    if (!portion) return invalid(fmt::format("porsiyon bu üründe yok: {}", m.name));
    item.portionId = portion->id;
    item.name = fmt::format("{} ({})", m.name, portion->name);
    // The portion's price replaces the base price instead of adding to it: base 100 with a portion
    // at 150 gives a unit of 150.
    unit = portion->price;
  }
  // Every chosen id must be an option of one of the item's groups, once.
  std::vector<const MenuOption*> chosen;
  for (const auto& id : req.optionIds) {
    const MenuOption* found = nullptr;
    for (const auto& g : m.optionGroups) {
      for (const auto& o : g.options) {
        // There is no break, so if two groups held the same id, the last match wins.
        if (o.id == id) found = &o;
      }
    }
    // A repeated id finds the same pointer again, so picking one option twice is refused like an
    // unknown one.
    if (!found || std::find(chosen.begin(), chosen.end(), found) != chosen.end()) {
      return invalid(fmt::format("seçenek bu üründe yok: {}", m.name));
    }
    chosen.push_back(found);
  }
  // Group by group in the item's order, so the line lists them as the menu does.
  for (const auto& g : m.optionGroups) {
    // n counts the options chosen in this group; a group with nothing chosen still fails when its
    // minimum is above zero.
    int64_t n = 0;
    for (const auto& o : g.options) {
      if (std::find(chosen.begin(), chosen.end(), &o) == chosen.end()) continue;
      ++n;
      OrderItemOption copy;
      copy.optionId = o.id;
      copy.groupId = g.id;
      copy.groupName = g.name;
      copy.name = o.name;
      copy.priceDelta = o.priceDelta;
      copy.groupMax = g.maxSelect;
      item.options.push_back(std::move(copy));
      // Deltas add to the unit price: a portion at 150 with options of +20 and -5 gives 165.
      unit += o.priceDelta;
    }
    if (n < g.minSelect) {
      if (g.minSelect == 1) return invalid(fmt::format("seçim gerekli: {}", g.name));
      return invalid(fmt::format("en az {} seçim: {}", g.minSelect, g.name));
    }
    if (n > g.maxSelect) return invalid(fmt::format("en fazla {} seçim: {}", g.maxSelect, g.name));
  }
  // Negative deltas can push the sum below zero, such as 10 with a -15 option giving -5, which is
  // refused; exactly zero is accepted.
  if (unit < 0) return invalid(fmt::format("seçimlerle fiyat sıfırın altına iniyor: {}", m.name));
  item.unitPrice = unit;
  return item;
}

// Note "x" with reason "y" gives "[İPTAL] x (y)"; an empty note gives "[İPTAL] (y)", and an empty
// reason leaves "[İPTAL] x".
std::string cancelNote(const std::string& note, const std::string& reason) {
  std::string out = "[İPTAL] " + note;
  if (!reason.empty()) out += (note.empty() ? "" : " ") + std::string("(") + reason + ")";
  return out;
}

}  // namespace

// A missing tax setting falls back to a default-constructed one, and a missing stock to a
// MenuStock over the menu repository, so tax_ and stock_ are never null afterwards.
OrderService::OrderService(DB db, std::shared_ptr<OrderRepository> orders,
                           std::shared_ptr<TableRepository> tables,
                           std::shared_ptr<MenuItemRepository> menuItems,
                           std::shared_ptr<const Clock> clock,
                           std::shared_ptr<const TaxSetting> tax, std::shared_ptr<MenuStock> stock)
    : db_(std::move(db)),
      orders_(std::move(orders)),
      tables_(std::move(tables)),
      menuItems_(std::move(menuItems)),
      clock_(std::move(clock)),
      tax_(tax ? std::move(tax) : std::make_shared<const TaxSetting>()),
      stock_(stock ? std::move(stock) : std::make_shared<MenuStock>(menuItems_)) {}

Result<std::string> OrderService::generateOrderNumber() {
  const std::string date = clock_->now().localDate();  // "2025-06-15"
  // The prefix is the local date's two-digit year (characters 2 and 3) and month (characters 5 and
  // 6), and the sequence is asked for per prefix.
  const std::string prefix = date.substr(2, 2) + date.substr(5, 2);
  auto max = orders_->GetMaxSequence(prefix);
  const int64_t current = max ? *max : 0;
  // A highest sequence of 41 gives the prefix followed by -0042; with no earlier order the first
  // is -0001, and past 9999 the number simply grows wider.
  return fmt::format("{}-{:04d}", prefix, current + 1);
}

Result<Order> OrderService::CreateOrder(const std::string& tableId, const std::string& waiterId,
                                        const std::string& orderType, bool* created) {
  // created stays false unless this call inserts an order; a table that already has an order gets
  // that order back with created false.
  if (created) *created = false;
  bool made = false;
  // Lookup, number, insert and table status in one transaction: a second
  // opening of the same table (another handheld, a stale screen) waits, then
  // finds this order instead of making another one.
  auto order = atomically<Order>(*db_, [&]() -> Result<Order> {
    // An empty table id skips the table checks and makes an order without a table, which never
    // touches any table's status.
    if (!tableId.empty()) {
      if (auto table = tables_->GetByID(tableId); !table) return wrapErr(table.error(), "sipariş oluşturulamadı");
      auto existing = orders_->GetByTable(tableId);
      // Only a not-found error from GetByTable means the table is free; any other error aborts.
      if (existing) return existing;
      if (!existing.error().isNotFound()) return wrapErr(existing.error(), "sipariş oluşturulamadı");
    }
    auto number = generateOrderNumber();
    if (!number) return wrapErr(number.error(), "sipariş oluşturulamadı");
    Order o;
    o.id = newUUID();
    o.orderNumber = *number;
    o.waiterId = waiterId;
    o.status = std::string(order_status::kOpen);
    o.orderType = orderType;
    if (!tableId.empty()) o.tableId = tableId;
    if (auto st = orders_->Create(o); !st) return wrapErr(st.error(), "sipariş oluşturulamadı");
    if (o.tableId) {
      if (auto st = tables_->UpdateStatus(*o.tableId, std::string(table_status::kOccupied), o.id); !st) {
        return wrapErr(st.error(), "sipariş oluşturulamadı");
      }
    }
    made = true;
    // The result is reread, so it is the stored row rather than the partly filled o.
    return orders_->GetByID(o.id);
  });
  // made is only passed out when the transaction succeeded, since a rolled-back insert created
  // nothing.
  if (order && created) *created = made;
  return order;
}

Result<Order> OrderService::GetOrderByID(const std::string& orderId) {
  return orders_->GetByID(orderId);
}

Result<Order> OrderService::GetOrderByTable(const std::string& tableId) {
  return orders_->GetByTable(tableId);
}

Result<std::vector<Order>> OrderService::GetOpenOrders() { return orders_->GetOpenOrders(); }

Result<std::vector<Order>> OrderService::GetOrdersByWaiter(const std::string& userId) {
  return orders_->GetByWaiter(userId);
}

Result<Order> OrderService::AddItem(const AddItemRequest& req) {
  // Only the upper bound is checked here; zero or negative quantities become 1 below.
  if (req.quantity > kMaxLineQuantity) return invalid(fmt::format("adet en fazla {} olabilir", kMaxLineQuantity));
  // The note is cleaned before the transaction opens, so a bad note fails without touching the
  // database.
  auto note = cleanNote(req.note);
  if (!note) return std::unexpected(note.error());
  return atomically<Order>(*db_, [&]() -> Result<Order> {
    auto order = orders_->GetByID(req.orderId);
    if (!order) return std::unexpected(order.error());
    if (isClosed(*order)) return refused("kapalı siparişe ürün eklenemez");
    auto menuItem = menuItems_->GetByID(req.menuItemId);
    if (!menuItem) return wrapErr(menuItem.error(), "menü öğesi bulunamadı");
    const int64_t quantity = req.quantity <= 0 ? 1 : req.quantity;
    // Sold out first: no choice makes a missing dish available.
    if (auto st = stock_->Take(*menuItem, quantity); !st) return std::unexpected(st.error());
    auto line = chosenLine(*menuItem, req);
    if (!line) return std::unexpected(line.error());
    OrderItem item = std::move(*line);
    item.id = newUUID();
    item.orderId = req.orderId;
    item.menuItemId = req.menuItemId;
    item.quantity = quantity;
    // A failed checkedLineTotal for quantity times unit price is reported as an amount too large.
    auto total = checkedLineTotal(item.quantity, item.unitPrice);
    if (!total) return invalid("tutar çok büyük");
    item.totalPrice = *total;
    item.taxRate = menuItem->taxRate;
    item.status = std::string(item_status::kNew);
    item.note = *note;
    item.createdBy = req.userId;
    if (auto st = orders_->AddItem(item); !st) return wrapErr(st.error(), "kalem eklenemedi");
    // The chosen options are a second write for the same item, made after the line itself is
    // stored.
    if (auto st = orders_->AddItemOptions(item); !st) return wrapErr(st.error(), "kalem eklenemedi");
    // The order read above is current: this transaction holds the database,
    // and the new line (the highest row) is the last one reading it back
    // would list.
    order->items.push_back(std::move(item));
    // saveTotals returns the in-memory order, so the caller sees the appended line without another
    // read.
    return saveTotals(std::move(*order));
  });
}

Result<Order> OrderService::UpdateItemQuantity(const std::string& itemId, int64_t quantity) {
  if (quantity > kMaxLineQuantity) return invalid(fmt::format("adet en fazla {} olabilir", kMaxLineQuantity));
  return atomically<Order>(*db_, [&]() -> Result<Order> {
    auto order = findOrderByItem(itemId);
    if (!order) return order;
    OrderItem* line = findLine(*order, itemId);
    if (auto st = requireNewLine(*line); !st) return std::unexpected(st.error());
    // The stock moves before the line is written; a quantity of zero or less is passed as 0, so
    // the whole line goes back.
    if (auto st = restock(*line, quantity <= 0 ? 0 : quantity); !st) return std::unexpected(st.error());
    // Zero or less deletes the line rather than storing a zero quantity.
    if (quantity <= 0) {
      if (auto st = orders_->RemoveItem(itemId); !st) return std::unexpected(st.error());
    } else {
      auto total = checkedLineTotal(quantity, line->unitPrice);
      if (!total) return invalid("tutar çok büyük");
      line->quantity = quantity;
      line->totalPrice = *total;
      if (auto st = orders_->UpdateItem(*line); !st) return std::unexpected(st.error());
    }
    // Recalculating from the stored lines also spreads the discounts again over the new quantity.
    return recalcAndReturn(order->id);
  });
}

Result<Order> OrderService::RemoveItem(const std::string& itemId) {
  return atomically<Order>(*db_, [&]() -> Result<Order> {
    auto order = findOrderByItem(itemId);
    if (!order) return order;
    const OrderItem* line = findLine(*order, itemId);
    if (auto st = requireNewLine(*line); !st) return std::unexpected(st.error());
    // A target of 0 hands the line's whole quantity back to stock.
    if (auto st = restock(*line, 0); !st) return std::unexpected(st.error());
    if (auto st = orders_->RemoveItem(itemId); !st) return wrapErr(st.error(), "kalem silinemedi");
    return recalcAndReturn(order->id);
  });
}

Result<Order> OrderService::UpdateItemNote(const std::string& itemId, const std::string& note) {
  auto cleaned = cleanNote(note);
  if (!cleaned) return std::unexpected(cleaned.error());
  return atomically<Order>(*db_, [&]() -> Result<Order> {
    auto order = findOrderByItem(itemId);
    if (!order) return order;
    OrderItem* line = findLine(*order, itemId);
    if (auto st = requireNewLine(*line); !st) return std::unexpected(st.error());
    line->note = *cleaned;
    if (auto st = orders_->UpdateItem(*line); !st) return wrapErr(st.error(), "not kaydedilemedi");
    // A note changes no money, so the order is only reread, not recalculated.
    return orders_->GetByID(order->id);
  });
}

Result<Order> OrderService::SendToKitchen(const std::string& orderId) {
  return atomically<Order>(*db_, [&]() -> Result<Order> {
    auto order = orders_->GetByID(orderId);
    if (!order) return order;
    if (isClosed(*order)) return refused("kapalı sipariş mutfağa gönderilemez");
    // The order moves to preparing even when no line is new, and even from ready.
    order->status = std::string(order_status::kPreparing);
    for (auto& item : order->items) {
      // Lines already sent or further along keep their state; only new ones go to the kitchen.
      if (item.status != item_status::kNew) continue;
      item.status = std::string(item_status::kSent);
      if (auto st = orders_->UpdateItem(item); !st) return wrapErr(st.error(), "sipariş gönderilemedi");
    }
    if (auto st = orders_->Update(*order); !st) return wrapErr(st.error(), "sipariş gönderilemedi");
    return orders_->GetByID(orderId);
  });
}

Result<Order> OrderService::UpdateItemStatus(const std::string& itemId, const std::string& status) {
  // new, cancelled and paid are not accepted here; those states come from other operations.
  const bool known = status == item_status::kPreparing || status == item_status::kReady ||
                     status == item_status::kServed || status == item_status::kSent;
  if (!known) return invalid("geçersiz kalem durumu");
  return atomically<Order>(*db_, [&]() -> Result<Order> {
    auto order = findOrderByItem(itemId);
    if (!order) return order;
    OrderItem* line = findLine(*order, itemId);
    // Only lines the kitchen has: a new line was never sent, and money or a
    // void decides the others.
    if (line->status == item_status::kNew || line->status == item_status::kCancelled ||
        line->status == item_status::kPaid) {
      return invalid("geçersiz kalem durumu");
    }
    line->status = status;
    if (auto st = orders_->UpdateItem(*line); !st) return wrapErr(st.error(), "kalem durumu güncellenemedi");
    // allDone holds when every line is ready, served, cancelled or paid: with one line ready and
    // the other just set to ready, it becomes true.
    bool allDone = true;
    for (const auto& item : order->items) {
      if (item.status != item_status::kReady && item.status != item_status::kServed &&
          item.status != item_status::kCancelled && item.status != item_status::kPaid) {
        allDone = false;
        break;
      }
    }
    std::string next = order->status;
    // Only a preparing order moves to ready; an open order whose lines are all done keeps its
    // status.
    if (allDone && order->status == order_status::kPreparing) next = std::string(order_status::kReady);
    // "geri al" on the kitchen screen puts a line back into work.
    if (!allDone && order->status == order_status::kReady) next = std::string(order_status::kPreparing);
    // The order row is written only when its status really changes.
    if (next != order->status) {
      order->status = next;
      if (auto st = orders_->Update(*order); !st) return wrapErr(st.error(), "kalem durumu güncellenemedi");
    }
    return orders_->GetByID(order->id);
  });
}

Result<Order> OrderService::CancelItem(const std::string& itemId, const std::string& rawReason) {
  auto reason = cleanNote(rawReason);
  if (!reason) return std::unexpected(reason.error());
  return atomically<Order>(*db_, [&]() -> Result<Order> {
    auto order = findOrderByItem(itemId);
    if (!order) return order;
    OrderItem* line = findLine(*order, itemId);
    // New, sent, preparing and ready lines can be voided; cancelled, served and paid ones are
    // refused in turn.
    if (line->status == item_status::kCancelled) return refused("bu kalem zaten iptal edilmiş");
    if (line->status == item_status::kServed) return refused("servis edilmiş kalem iptal edilemez");
    if (line->status == item_status::kPaid) return refused("ödenmiş kalem iptal edilemez");
    // Only a new line gives its stock back; a line the kitchen already has keeps its units taken.
    if (line->status == item_status::kNew) {
      if (auto st = restock(*line, 0); !st) return std::unexpected(st.error());
    }
    line->status = std::string(item_status::kCancelled);
    line->note = cancelNote(line->note, *reason);
    if (auto st = orders_->UpdateItem(*line); !st) return wrapErr(st.error(), "kalem iptal edilemedi");
    // The cancelled line stays in the order, and the totals and discounts are worked out again
    // around it.
    return recalcAndReturn(order->id);
  });
}

Result<CancelledOrder> OrderService::CancelOrderWithReason(const std::string& orderId,
                                                           const std::string& rawReason) {
  auto reason = cleanNote(rawReason);
  if (!reason) return std::unexpected(reason.error());
  return atomically<CancelledOrder>(*db_, [&]() -> Result<CancelledOrder> {
    auto order = orders_->GetByID(orderId);
    if (!order) return std::unexpected(order.error());
    if (isClosed(*order)) return refused("kapalı sipariş iptal edilemez");
    // Any recorded payment blocks cancelling the whole order.
    auto payments = orders_->CountPayments(orderId);
    if (!payments) return wrapErr(payments.error(), "sipariş iptal edilemedi");
    if (*payments > 0) return refused("ödemesi alınmış sipariş iptal edilemez");
    CancelledOrder out;
    for (auto& item : order->items) {
      // Lines already cancelled or paid are left as they are and are not listed.
      if (item.status == item_status::kCancelled || item.status == item_status::kPaid) continue;
      // sentItemIds gets each line still with the kitchen and not served, such as sent, preparing
      // or ready, so the caller knows which cancelled lines were already in work.
      if (item.status != item_status::kNew && item.status != item_status::kServed) out.sentItemIds.push_back(item.id);
      if (item.status == item_status::kNew) {
        if (auto st = restock(item, 0); !st) return std::unexpected(st.error());
      }
      item.status = std::string(item_status::kCancelled);
      item.note = cancelNote(item.note, *reason);
      if (auto st = orders_->UpdateItem(item); !st) return wrapErr(st.error(), "sipariş iptal edilemedi");
    }
    order->status = std::string(order_status::kCancelled);
    // From here the order counts as closed, so findOrderByItem refuses its lines.
    order->closedAt = clock_->now();
    if (auto st = orders_->Update(*order); !st) return wrapErr(st.error(), "sipariş iptal edilemedi");
    // freeTableOf frees the table only through FreeIfHeldBy with this order's id.
    if (auto st = freeTableOf(*order); !st) return wrapErr(st.error(), "sipariş iptal edilemedi");
    auto stored = orders_->GetByID(orderId);
    if (!stored) return std::unexpected(stored.error());
    out.order = std::move(*stored);
    return out;
  });
}

Status OrderService::CancelOrder(const std::string& orderId) {
  // An empty reason marks each line with the cancel prefix alone.
  auto r = CancelOrderWithReason(orderId, "");
  if (!r) return std::unexpected(r.error());
  return {};
}

Result<std::optional<Order>> OrderService::ReleaseEmptyOrder(const std::string& orderId) {
  return atomically<std::optional<Order>>(*db_, [&]() -> Result<std::optional<Order>> {
    auto order = orders_->GetByID(orderId);
    if (!order) return std::unexpected(order.error());
    // An empty optional means nothing was done, not an error: the order is closed, has lines of
    // any status, or has payments.
    if (isClosed(*order) || !order->items.empty()) return std::optional<Order>{};
    auto payments = orders_->CountPayments(orderId);
    if (!payments) return std::unexpected(payments.error());
    if (*payments > 0) return std::optional<Order>{};
    // An order with no lines and no payments ends as cancelled and gives its table back.
    order->status = std::string(order_status::kCancelled);
    order->closedAt = clock_->now();
    if (auto st = orders_->Update(*order); !st) return wrapErr(st.error(), "sipariş kapatılamadı");
    if (auto st = freeTableOf(*order); !st) return wrapErr(st.error(), "sipariş kapatılamadı");
    auto stored = orders_->GetByID(orderId);
    if (!stored) return std::unexpected(stored.error());
    return std::optional<Order>(std::move(*stored));
  });
}

Result<Order> OrderService::MoveOrderToTable(const std::string& orderId,
                                             const std::string& newTableId) {
  return atomically<Order>(*db_, [&]() -> Result<Order> {
    auto order = orders_->GetByID(orderId);
    if (!order) return wrapErr(order.error(), "sipariş bulunamadı");
    if (isClosed(*order)) return refused("kapalı sipariş taşınamaz");
    auto target = tables_->GetByID(newTableId);
    if (!target) return wrapErr(target.error(), "hedef masa bulunamadı");
    // The table row's status can lag behind (a deleted order, an old file):
    // an open order on the target decides as much as the status does.
    auto occupant = orders_->GetByTable(newTableId);
    // Either sign refuses the move; moving an order onto its own table is refused as well, since
    // it is the occupant there.
    if (target->status == table_status::kOccupied || occupant) {
      return refused(fmt::format("hedef masa dolu: {}", target->name));
    }
    // order still holds the old table id after this write, so freeTableOf below frees the table
    // being left.
    if (auto st = orders_->UpdateTableID(orderId, newTableId); !st) {
      return wrapErr(st.error(), "sipariş güncellenemedi");
    }
    if (auto st = freeTableOf(*order); !st) return wrapErr(st.error(), "sipariş güncellenemedi");
    // The target is marked occupied only after the old table has been freed.
    if (auto st = tables_->UpdateStatus(newTableId, std::string(table_status::kOccupied), orderId); !st) {
      return wrapErr(st.error(), "sipariş güncellenemedi");
    }
    return orders_->GetByID(orderId);
  });
}

Result<OrderItem> OrderService::SplitItemForPayment(const std::string& itemId, int64_t quantity) {
  return atomically<OrderItem>(*db_, [&]() -> Result<OrderItem> {
    auto order = findOrderByItem(itemId);
    if (!order) return std::unexpected(order.error());
    OrderItem* line = findLine(*order, itemId);
    if (line == nullptr) return std::unexpected(Error(ErrorKind::kNotFound, "ürün bulunamadı"));
    // The split size must lie between 1 and one less than the line's quantity: a line of 5 can
    // give parts of 1 to 4.
    if (quantity >= line->quantity) return invalid("adet, toplam miktara eşit veya fazla; bölmeye gerek yok");
    if (quantity <= 0) return invalid("geçersiz adet");
    if (line->status == item_status::kCancelled || line->status == item_status::kPaid) {
      return refused("ödenmiş veya iptal edilmiş kalem bölünemez");
    }
    // The part copies the whole line, status, note and options included, then gets its own id,
    // quantity and total; splitting 2 from 5 leaves 3 on the line and 2 on the part.
    OrderItem part = *line;
    line->quantity -= quantity;
    line->totalPrice = *checkedLineTotal(line->quantity, line->unitPrice);
    if (auto st = orders_->UpdateItem(*line); !st) return std::unexpected(st.error());
    part.id = newUUID();
    part.quantity = quantity;
    part.totalPrice = *checkedLineTotal(quantity, part.unitPrice);
    part.createdAt = clock_->now();
    // The discounts are spread again below (saveTotals) from the order's
    // discount rows; splitLineDiscounts gives the new part its own.
    part.discount = 0;
    if (auto st = orders_->AddItem(part); !st) return std::unexpected(st.error());
    // The split units keep what was chosen for them, and their share of the
    // line's own discounts.
    if (auto st = orders_->AddItemOptions(part); !st) return std::unexpected(st.error());
    // line already holds its reduced quantity here, so an amount discount splits by what each line
    // now carries.
    if (auto st = splitLineDiscounts(*order, *line, part); !st) return std::unexpected(st.error());
    // Tax is rounded per line, so the two parts may carry a kuruş more than
    // the whole did: the stored totals follow the lines.
    if (auto r = recalcAndReturn(order->id); !r) return std::unexpected(r.error());
    // The result is the new part, not the order; the recalculated order is only checked for
    // failure.
    return part;
  });
}

Result<Order> OrderService::recalcAndReturn(const std::string& orderId) {
  // Load and save together, so a concurrent line change is never overwritten
  // by totals computed without it.
  return atomically<Order>(*db_, [&]() -> Result<Order> {
    auto order = orders_->GetByID(orderId);
    if (!order) return order;
    return saveTotals(std::move(*order));
  });
}

Result<Order> OrderService::saveTotals(Order order) {
  // Discounts first: every change of the lines spreads them again, so the
  // lines' discounts and the totals below always agree.
  if (auto st = spreadDiscounts(order); !st) return std::unexpected(st.error());
  // The totals are computed from lines that now carry their freshly spread discounts.
  auto t = computeTotalsChecked(order.items, 0, PriceIncludesTax());
  if (!t) return std::unexpected(t.error());
  order.subTotal = t->subTotal;
  order.taxTotal = t->taxTotal;
  order.discountTotal = t->discountTotal;
  order.grandTotal = t->grandTotal;
  if (auto st = orders_->Update(order); !st) return std::unexpected(st.error());
  // The returned order is the in-memory one with its new totals, not a reread.
  return order;
}

// ---- discounts ----

Status OrderService::spreadDiscounts(Order& order) {
  if (order.discounts.empty()) {
    // Without discounts no line takes anything off (an older row may).
    for (auto& item : order.items) {
      // Paid lines keep their discount; only unpaid lines with something left are reset and
      // written.
      if (item.discount == 0 || item.status == item_status::kPaid) continue;
      item.discount = 0;
      if (auto st = orders_->UpdateItem(item); !st) return st;
    }
    return {};
  }
  // A line discount whose line was removed goes with it.
  std::vector<OrderDiscount> kept;
  for (auto& d : order.discounts) {
    // An item discount is an orphan when no loaded line has its itemId, or when it has no itemId
    // at all.
    const bool orphan = d.scope == discount_scope::kItem &&
                        std::none_of(order.items.begin(), order.items.end(),
                                     [&](const OrderItem& i) { return d.itemId && i.id == *d.itemId; });
    if (orphan) {
      if (auto st = orders_->RemoveDiscount(d.id); !st) return st;
      continue;
    }
    kept.push_back(std::move(d));
  }
  order.discounts = std::move(kept);
  // allocateDiscounts gives one line discount per item and one amount per discount, each by index
  // in order.items and order.discounts, which both loops below rely on.
  const DiscountAllocation spread = allocateDiscounts(order.items, order.discounts);
  for (size_t i = 0; i < order.items.size(); ++i) {
    OrderItem& item = order.items[i];
    // Only lines whose discount changed are written back.
    if (item.discount == spread.lineDiscounts[i]) continue;
    item.discount = spread.lineDiscounts[i];
    if (auto st = orders_->UpdateItem(item); !st) return st;
  }
  for (size_t k = 0; k < order.discounts.size(); ++k) {
    OrderDiscount& d = order.discounts[k];
    if (d.amount == spread.discounts[k].amount) continue;
    d.amount = spread.discounts[k].amount;
    if (auto st = orders_->UpdateDiscount(d); !st) return st;
  }
  return {};
}

Status OrderService::splitLineDiscounts(const Order& order, const OrderItem& line, const OrderItem& part) {
  for (const auto& d : order.discounts) {
    // Only item discounts tied to the line being split are copied; order-wide ones are spread
    // again by saveTotals.
    if (d.scope != discount_scope::kItem || !d.itemId || *d.itemId != line.id) continue;
    OrderDiscount copy = d;
    copy.id = newUUID();
    copy.itemId = part.id;
    // The copy starts with no amount or paid amount; the next spread fills in its amount.
    copy.amount = 0;
    copy.paidAmount = 0;
    // For any other kind the copy keeps d's value, so both lines carry the same value.
    if (d.kind == discount_kind::kAmount) {
      // The amount goes with the units, so the two lines together still
      // take off exactly what the one did.
      auto parts = spreadByLargestRemainder(d.value, {line.quantity, part.quantity});
      OrderDiscount rest = d;
      rest.value = parts[0];
      copy.value = parts[1];
      if (auto st = orders_->UpdateDiscount(rest); !st) return st;
    }
    if (auto st = orders_->AddDiscount(copy); !st) return st;
  }
  return {};
}

Result<bool> OrderService::closeIfSettled(Order& order) {
  // Settled means at least one payment and a paid total at or above the grand total: 300 paid of
  // 500 returns false, while 500 or more closes the order.
  if (isClosed(order) || order.payments.empty() || order.paidTotal() < order.grandTotal) return false;
  order.status = std::string(order_status::kPaid);
  order.closedAt = clock_->now();
  if (auto st = orders_->Update(order); !st) return wrapErr(st.error(), "sipariş kapatılamadı");
  if (auto st = freeTableOf(order); !st) return wrapErr(st.error(), "sipariş kapatılamadı");
  return true;
}

Result<Order> OrderService::findOrderByItem(const std::string& itemId) {
  auto orderId = orders_->GetOrderIDByItem(itemId);
  if (!orderId) {
    // Not found gets its own message; other errors pass through unchanged.
    if (orderId.error().isNotFound()) return std::unexpected(Error(ErrorKind::kNotFound, "sipariş kalemi bulunamadı"));
    return std::unexpected(orderId.error());
  }
  auto order = orders_->GetByID(*orderId);
  if (!order) return order;
  // Lines of closed orders are history: no operation changes them.
  if (isClosed(*order)) return refused("kapalı siparişin kalemi değiştirilemez");
  return order;
}

Status OrderService::restock(const OrderItem& line, int64_t quantity) {
  // quantity is the line's new total, so stock moves by the difference: a line of 5 set to 2 gives
  // 3 back, set to 5 does nothing, set to 7 takes 2 more.
  if (quantity < line.quantity) return stock_->Give(line.menuItemId, line.quantity - quantity);
  if (quantity == line.quantity) return {};
  auto item = menuItems_->GetByID(line.menuItemId);
  // An item gone from the menu is counted no more; its open lines still change.
  if (!item) return item.error().isNotFound() ? Status{} : Status(std::unexpected(item.error()));
  // Only the extra units are taken, against the item as the menu now holds it.
  return stock_->Take(*item, quantity - line.quantity);
}

Status OrderService::freeTableOf(const Order& order) {
  if (!order.tableId) return {};
  // The order id goes along so the repository can tell whether the table is still this order's.
  return tables_->FreeIfHeldBy(*order.tableId, order.id);
}

}  // namespace brivex
