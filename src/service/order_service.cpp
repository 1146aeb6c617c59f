#include "service/order_service.hpp"

#include <fmt/format.h>

#include <optional>

#include "core/timestamp.hpp"
#include "core/uuid.hpp"
#include "domain/enums.hpp"
#include "service/order_totals.hpp"

namespace brivex {
namespace {

// Runs fn in one transaction and hands back its result; fn's error rolls
// everything it wrote back.
template <class T, class F>
Result<T> atomically(Database& db, F&& fn) {
  std::optional<Result<T>> out;
  auto st = db.Transaction([&]() -> Status {
    out.emplace(fn());
    if (!*out) return std::unexpected(out->error());
    return {};
  });
  if (!st) return std::unexpected(st.error());
  return std::move(*out);
}

bool isClosed(const Order& o) {
  return o.status == order_status::kPaid || o.status == order_status::kCancelled;
}

OrderItem* findLine(Order& o, const std::string& itemId) {
  for (auto& item : o.items) {
    if (item.id == itemId) return &item;
  }
  return nullptr;
}

}  // namespace

OrderService::OrderService(DB db, std::shared_ptr<OrderRepository> orders,
                           std::shared_ptr<TableRepository> tables,
                           std::shared_ptr<MenuItemRepository> menuItems)
    : db_(std::move(db)),
      orders_(std::move(orders)),
      tables_(std::move(tables)),
      menuItems_(std::move(menuItems)) {}

Result<std::string> OrderService::generateOrderNumber() {
  const std::string date = Timestamp::now().localDate();  // "2025-06-15"
  const std::string prefix = date.substr(2, 2) + date.substr(5, 2);
  auto max = orders_->GetMaxSequence(prefix);
  const int64_t current = max ? *max : 0;
  return fmt::format("{}-{:04d}", prefix, current + 1);
}

Result<Order> OrderService::CreateOrder(const std::string& tableId, const std::string& waiterId,
                                        const std::string& orderType) {
  // Number and insert in one transaction: a second opening waits, then sees
  // this number.
  auto created = atomically<Order>(*db_, [&]() -> Result<Order> {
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
    return o;
  });
  if (!created) return created;
  if (created->tableId) {
    (void)tables_->UpdateStatus(*created->tableId, std::string(table_status::kOccupied),
                                created->id);
  }
  return orders_->GetByID(created->id);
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
  return atomically<Order>(*db_, [&]() -> Result<Order> {
    auto order = orders_->GetByID(req.orderId);
    if (!order) return std::unexpected(order.error());
    if (isClosed(*order)) return fail("kapalı siparişe ürün eklenemez");
    auto menuItem = menuItems_->GetByID(req.menuItemId);
    if (!menuItem) return wrapErr(menuItem.error(), "menü öğesi bulunamadı");
    OrderItem item;
    item.id = newUUID();
    item.orderId = req.orderId;
    item.menuItemId = req.menuItemId;
    item.name = menuItem->name;
    item.quantity = req.quantity <= 0 ? 1 : req.quantity;
    item.unitPrice = menuItem->price;
    item.totalPrice = item.quantity * item.unitPrice;
    item.taxRate = menuItem->taxRate;
    item.status = std::string(item_status::kNew);
    item.note = req.note;
    item.createdBy = req.userId;
    if (auto st = orders_->AddItem(item); !st) return wrapErr(st.error(), "kalem eklenemedi");
    return recalcAndReturn(req.orderId);
  });
}

Result<Order> OrderService::UpdateItemQuantity(const std::string& itemId, int64_t quantity) {
  return atomically<Order>(*db_, [&]() -> Result<Order> {
    auto order = findOrderByItem(itemId);
    if (!order) return order;
    if (quantity <= 0) {
      if (auto st = orders_->RemoveItem(itemId); !st) return std::unexpected(st.error());
    } else {
      OrderItem* line = findLine(*order, itemId);
      line->quantity = quantity;
      line->totalPrice = quantity * line->unitPrice;
      if (auto st = orders_->UpdateItem(*line); !st) return std::unexpected(st.error());
    }
    return recalcAndReturn(order->id);
  });
}

Result<Order> OrderService::RemoveItem(const std::string& itemId) {
  return atomically<Order>(*db_, [&]() -> Result<Order> {
    auto order = findOrderByItem(itemId);
    if (!order) return order;
    if (auto st = orders_->RemoveItem(itemId); !st) return wrapErr(st.error(), "kalem silinemedi");
    return recalcAndReturn(order->id);
  });
}

Result<Order> OrderService::SendToKitchen(const std::string& orderId) {
  auto sent = atomically<Order>(*db_, [&]() -> Result<Order> {
    auto order = orders_->GetByID(orderId);
    if (!order) return order;
    if (isClosed(*order)) return fail("kapalı sipariş mutfağa gönderilemez");
    order->status = std::string(order_status::kPreparing);
    for (auto& item : order->items) {
      if (item.status != item_status::kNew) continue;
      item.status = std::string(item_status::kSent);
      (void)orders_->UpdateItem(item);
    }
    if (auto st = orders_->Update(*order); !st) return wrapErr(st.error(), "sipariş gönderilemedi");
    return order;
  });
  if (!sent) return sent;
  return orders_->GetByID(orderId);
}

Result<Order> OrderService::UpdateItemStatus(const std::string& itemId, const std::string& status) {
  auto orderId = atomically<std::string>(*db_, [&]() -> Result<std::string> {
    auto order = findOrderByItem(itemId);
    if (!order) return std::unexpected(order.error());
    OrderItem* line = findLine(*order, itemId);
    line->status = status;
    if (auto st = orders_->UpdateItem(*line); !st) {
      return wrapErr(st.error(), "kalem durumu güncellenemedi");
    }
    bool allDone = true;
    for (const auto& item : order->items) {
      if (item.status != item_status::kReady && item.status != item_status::kServed &&
          item.status != item_status::kCancelled) {
        allDone = false;
        break;
      }
    }
    if (allDone && order->status == order_status::kPreparing) {
      order->status = std::string(order_status::kReady);
      (void)orders_->Update(*order);
    }
    return order->id;
  });
  if (!orderId) return std::unexpected(orderId.error());
  return orders_->GetByID(*orderId);
}

Result<Order> OrderService::CancelItem(const std::string& itemId) {
  return atomically<Order>(*db_, [&]() -> Result<Order> {
    auto order = findOrderByItem(itemId);
    if (!order) return order;
    OrderItem* line = findLine(*order, itemId);
    if (line == nullptr) return fail("sipariş kalemi bulunamadı");
    if (line->status == item_status::kCancelled) return fail("bu kalem zaten iptal edilmiş");
    if (line->status == item_status::kServed) return fail("servis edilmiş kalem iptal edilemez");
    line->status = std::string(item_status::kCancelled);
    line->note = "[İPTAL] " + line->note;
    if (auto st = orders_->UpdateItem(*line); !st) return wrapErr(st.error(), "kalem iptal edilemedi");
    return recalcAndReturn(order->id);
  });
}

Status OrderService::CancelOrder(const std::string& orderId) {
  auto cancelled = atomically<Order>(*db_, [&]() -> Result<Order> {
    auto order = orders_->GetByID(orderId);
    if (!order) return order;
    order->status = std::string(order_status::kCancelled);
    order->closedAt = Timestamp::now();
    if (auto st = orders_->Update(*order); !st) return wrapErr(st.error(), "sipariş iptal edilemedi");
    return order;
  });
  if (!cancelled) return std::unexpected(cancelled.error());
  if (cancelled->tableId) {
    (void)tables_->UpdateStatus(*cancelled->tableId, std::string(table_status::kAvailable),
                                std::nullopt);
  }
  return {};
}

Result<Order> OrderService::MoveOrderToTable(const std::string& orderId,
                                             const std::string& newTableId) {
  auto moved = atomically<Order>(*db_, [&]() -> Result<Order> {
    auto order = orders_->GetByID(orderId);
    if (!order) return wrapErr(order.error(), "sipariş bulunamadı");
    if (isClosed(*order)) return fail("kapalı sipariş taşınamaz");
    auto target = tables_->GetByID(newTableId);
    if (!target) return wrapErr(target.error(), "hedef masa bulunamadı");
    if (target->status == table_status::kOccupied) {
      return fail(fmt::format("hedef masa dolu: {}", target->name));
    }
    if (auto st = orders_->UpdateTableID(orderId, newTableId); !st) {
      return wrapErr(st.error(), "sipariş güncellenemedi");
    }
    if (order->tableId) {
      (void)tables_->UpdateStatus(*order->tableId, std::string(table_status::kAvailable),
                                  std::nullopt);
    }
    (void)tables_->UpdateStatus(newTableId, std::string(table_status::kOccupied), orderId);
    return order;
  });
  if (!moved) return moved;
  return orders_->GetByID(orderId);
}

Result<OrderItem> OrderService::SplitItemForPayment(const std::string& itemId, int64_t quantity) {
  return atomically<OrderItem>(*db_, [&]() -> Result<OrderItem> {
    auto order = findOrderByItem(itemId);
    if (!order) return std::unexpected(order.error());
    OrderItem* line = findLine(*order, itemId);
    if (line == nullptr) return fail("ürün bulunamadı");
    if (quantity >= line->quantity) return fail("adet, toplam miktara eşit veya fazla; bölmeye gerek yok");
    if (quantity <= 0) return fail("geçersiz adet");
    OrderItem part = *line;
    line->quantity -= quantity;
    line->totalPrice = line->quantity * line->unitPrice;
    if (auto st = orders_->UpdateItem(*line); !st) return std::unexpected(st.error());
    part.id = newUUID();
    part.quantity = quantity;
    part.totalPrice = quantity * part.unitPrice;
    part.createdAt = Timestamp::now();
    if (auto st = orders_->AddItem(part); !st) return std::unexpected(st.error());
    return part;
  });
}

Result<Order> OrderService::recalcAndReturn(const std::string& orderId) {
  // Load and save together, so a concurrent line change is never overwritten
  // by totals computed without it.
  return atomically<Order>(*db_, [&]() -> Result<Order> {
    auto order = orders_->GetByID(orderId);
    if (!order) return order;
    const OrderTotals t = computeTotals(order->items, order->discountTotal, PriceIncludesTax());
    order->subTotal = t.subTotal;
    order->taxTotal = t.taxTotal;
    order->grandTotal = t.grandTotal;
    if (auto st = orders_->Update(*order); !st) return std::unexpected(st.error());
    return order;
  });
}

Result<Order> OrderService::findOrderByItem(const std::string& itemId) {
  auto open = orders_->GetOpenOrders();
  if (!open) return std::unexpected(open.error());
  for (auto& o : *open) {
    if (findLine(o, itemId) != nullptr) return std::move(o);
  }
  return fail("sipariş kalemi bulunamadı");
}

}  // namespace brivex
