// The desk's discount, ikram and tip operations and their reports.
#include "app/app.hpp"
#include "app/bridge_dispatcher.hpp"
#include "domain/json.hpp"

namespace brivex {

// Every handler acts as the desk actor. An absent approver PIN reaches the discount service as an
// empty string, which the service reads as no PIN.
void App::registerDiscountBridge(BridgeDispatcher& d) {
  // The command decides the limit and whether a manager's PIN is needed;
  // the page only needs to be able to change orders.
  d.add("ApplyDiscount", perm::Capability::kOrderTaking,
        [this](std::string orderId, nlohmann::json discount, std::optional<std::string> approverPin) -> Result<Order> {
          // The discount record is parsed before the service is called, so malformed JSON comes
          // back as the parse error and no order is touched.
          auto req = discountRequestFromJSON(discount);
          if (!req) return std::unexpected(req.error());
          return discounts->ApplyDiscount(desktopActor(), orderId, *req, approverPin.value_or(""));
        });
  d.add("RemoveDiscount", perm::Capability::kOrderTaking,
        [this](std::string orderId, std::string discountId, std::optional<std::string> approverPin) {
          return discounts->RemoveDiscount(desktopActor(), orderId, discountId, approverPin.value_or(""));
        });
  d.add("MarkItemComplimentary", perm::Capability::kOrderTaking,
        [this](std::string itemId, int64_t quantity, std::string reason, std::optional<std::string> approverPin) {
          return discounts->MarkItemComplimentary(desktopActor(), itemId, quantity, reason, approverPin.value_or(""));
        });
  d.add("GetDiscountReasons", perm::Capability::kOrderRead, [this] { return discounts->GetDiscountReasons(); });
  // Reasons and limits are read with order-read rights, but writing them needs the settings
  // capability.
  d.add("SetDiscountReasons", perm::Capability::kSettings, [this](std::vector<std::string> reasons) {
    return discounts->SetDiscountReasons(deskActor(), reasons);
  });
  d.add("GetDiscountLimits", perm::Capability::kOrderRead, [this] { return discounts->GetDiscountLimits(); });
  // The limits are parsed the same way as a discount; a parse error returns before the service
  // sees anything.
  d.add("SetDiscountLimits", perm::Capability::kSettings, [this](nlohmann::json limits) -> Result<DiscountLimits> {
    auto l = discountLimitsFromJSON(limits);
    if (!l) return std::unexpected(l.error());
    return discounts->SetDiscountLimits(deskActor(), *l);
  });

  // The from and to bounds pass through unchanged; checking them is left to the report service.
  d.add("GetDiscountReport", perm::Capability::kReports, [this](std::string from, std::string to) {
    return report->GetDiscountReport(from, to);
  });
  d.add("GetTipsReport", perm::Capability::kReports, [this](std::string from, std::string to) {
    return report->GetTipsReport(from, to);
  });
  d.add("ExportDiscountCSV", perm::Capability::kReports, [this](std::string from, std::string to) {
    return report->ExportDiscountCSV(from, to);
  });
  d.add("ExportTipsCSV", perm::Capability::kReports, [this](std::string from, std::string to) {
    return report->ExportTipsCSV(from, to);
  });
}

}  // namespace brivex
