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
  // Whether anything prints at all, for the desk's set-up banner: every
  // order taker sees it, only a manager can open the printer settings.
  d.add("GetPrinterSetup", Capability::kOrderTaking, [this]() -> Result<nlohmann::ordered_json> {
    nlohmann::ordered_json stations = nlohmann::ordered_json::array();
    bool any = false;
    for (const auto& s : printer->GetAllStationConfigs()) {
      const bool on = s.enabled && s.type != printer_type::kNone;
      any = any || on;
      stations.push_back({{"station", s.station}, {"enabled", on}});
    }
    return nlohmann::ordered_json{{"any_enabled", any}, {"stations", std::move(stations)}};
  });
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
