// The stored printer station configuration: any text is applied or ignored
// without harm, and what the table then exports reads back to the same
// export (the stored form is a fixed point).

#include <cstdint>
#include <string>

#include "core/log.hpp"
#include "fuzz/fuzz_check.hpp"
#include "printing/printer_service.hpp"

using namespace brivex;

namespace {

// Nothing is printed here; the table is all that matters.
class NoSpooler final : public Spooler {
 public:
  Result<std::vector<std::string>> ListPrinters() override { return std::vector<std::string>{}; }
  Status RawPrint(std::string_view, const std::vector<uint8_t>&) override { return {}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (setLogSinkForTesting([](std::string_view) {}), true);
  (void)quiet;
  auto spooler = std::make_shared<NoSpooler>();
  PrinterService first(spooler);
  first.ImportConfigJSON(fuzzText(data, size));
  std::string exported = first.ExportConfigJSON();
  FUZZ_CHECK(!nlohmann::json::parse(exported, nullptr, false).is_discarded(), "the export is JSON");

  PrinterService second(spooler);
  second.ImportConfigJSON(exported);
  FUZZ_CHECK(second.ExportConfigJSON() == exported, "the export reads back to itself");
  for (const auto& c : first.GetAllStationConfigs()) {
    FUZZ_CHECK(second.GetStationConfig(c.station) == c, "each standard station survives the round trip");
  }
  return 0;
}
