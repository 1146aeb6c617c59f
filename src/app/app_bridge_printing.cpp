// The print journal on the desktop: listing jobs, printing one again, and
// the customer receipt's copy (the work is the print triggers').
#include "app/app.hpp"
#include "app/bridge_dispatcher.hpp"

namespace brivex {

void App::registerPrintingBridge(BridgeDispatcher& d) {
  using perm::Capability;
  // Trailing arguments may be left out: older pages send fewer. A user id
  // the page sends is not believed: the reprint is the desk user's.
  d.add("ListPrintJobs", Capability::kOrderTaking,
        [this](std::optional<bool> failedOnly, std::optional<std::string> since, std::optional<std::string> orderId) {
          return prints->ListPrintJobs(failedOnly.value_or(false), since.value_or(""), orderId.value_or(""));
        });
  d.add("CountFailedPrintJobs", Capability::kOrderTaking, [this] { return prints->CountFailedPrintJobs(); });
  d.add("ReprintJob", Capability::kOrderTaking,
        [this](int64_t id, std::optional<std::string> station, std::optional<std::string> userId) {
          (void)userId;
          return prints->ReprintJob(id, station.value_or(""), desktopActor().userId);
        });
  d.add("ReprintReceipt", Capability::kOrderTaking, [this](std::string orderId, std::optional<std::string> userId) {
    (void)userId;
    return prints->ReprintReceipt(orderId, desktopActor().userId);
  });
}

}  // namespace brivex
