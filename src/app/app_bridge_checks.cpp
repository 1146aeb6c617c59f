// The desk's operations for checks that follow the guests: paket orders,
// merging tables, moving lines, the closed-check history, refunds and
// reopening. Each decodes its arguments and calls one command.
#include "app/app.hpp"
#include "app/bridge_dispatcher.hpp"
#include "domain/json.hpp"
#include "service/check_history.hpp"

namespace brivex {

void App::registerChecksBridge(BridgeDispatcher& d) {
  using perm::Capability;
  d.add("CreatePaketOrder", Capability::kOrderTaking, [this](nlohmann::json args) -> Result<Order> {
    auto req = parsePaketOrderRequest(args);
    if (!req) return std::unexpected(req.error());
    return commands->CreatePaketOrder(desktopActor(), *req);
  });
  d.add("SetPaketState", Capability::kOrderTaking, [this](std::string orderId, std::string state) {
    return commands->SetPaketState(desktopActor(), orderId, state);
  });
  d.add("GetPaketOrders", Capability::kOrderRead, [this]() -> Result<BridgeJSON> {
    auto list = commands->GetPaketOrders();
    if (!list) return std::unexpected(list.error());
    return paketListJSON(*list, clock->now());
  });
  d.add("FindCustomers", Capability::kOrderTaking, [this](std::string phonePrefix) {
    return commands->FindCustomers(phonePrefix);
  });
  d.add("MergeOrders", Capability::kOrderTaking, [this](std::string sourceOrderId, std::string targetOrderId) {
    return commands->MergeOrders(desktopActor(), sourceOrderId, targetOrderId);
  });
  // A null (or absent) table sends the lines to a new paket order.
  d.add("MoveOrderItems", Capability::kOrderTaking,
        [this](std::string orderId, nlohmann::json items, std::optional<std::string> targetTableId) -> Result<MovedLines> {
          auto lines = parseLineUnits(items);
          if (!lines) return std::unexpected(lines.error());
          return commands->MoveOrderItems(desktopActor(), orderId, *lines, targetTableId);
        });
  d.add("SearchClosedOrders", Capability::kPayments, [this](nlohmann::json query) -> Result<ClosedOrderPage> {
    auto q = CheckHistory::parseQuery(query);
    if (!q) return std::unexpected(q.error());
    return history->SearchClosedOrders(*q);
  });
  d.add("GetClosedOrderDetail", Capability::kPayments, [this](std::string orderId) {
    return history->GetClosedOrderDetail(orderId);
  });
  // The receipt again, marked as a copy, journalled like every print.
  d.add("PrintReceiptCopy", Capability::kPayments, [this](std::string orderId) {
    return prints->ReprintReceipt(orderId, desktopActor().userId);
  });
  d.add("RefundOrder", Capability::kPayments,
        [this](std::string orderId, nlohmann::json request, std::optional<std::string> approverPin) -> Result<Order> {
          auto req = parseRefundRequest(request);
          if (!req) return std::unexpected(req.error());
          return commands->RefundOrder(desktopActor(), orderId, *req, approverPin.value_or(""));
        });
  d.add("ReopenOrder", Capability::kPayments,
        [this](std::string orderId, std::string reason, std::optional<std::string> approverPin) {
          return commands->ReopenOrder(desktopActor(), orderId, reason, approverPin.value_or(""));
        });
  // A reopened check left as it was: its payments already cover it.
  d.add("CloseSettledOrder", Capability::kPayments, [this](std::string orderId) {
    return commands->CloseSettledOrder(desktopActor(), orderId);
  });
  d.add("GetRefundReport", Capability::kReports, [this](std::string from, std::string to) {
    return history->GetRefundReport(from, to);
  });
  // A refund's slip as text for the screen (the latest refund when no id).
  d.add("GetRefundSlip", Capability::kPayments,
        [this](std::string orderId, std::optional<std::string> refundId) -> Result<BridgeJSON> {
          auto doc = prints->GenerateRefundSlip(orderId, refundId.value_or(""));
          if (!doc) return std::unexpected(doc.error());
          return toPreviewJSON(*doc);
        });
}

}  // namespace brivex
