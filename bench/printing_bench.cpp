// Lays out, encodes and rasterises a 40-line receipt.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "domain/order.hpp"
#include "printing/escpos_encoder.hpp"
#include "printing/raster_printer.hpp"
#include "printing/receipt_service.hpp"

namespace brivex {
namespace {

// Eight items, one with a unit-price line: with the header, totals, taxes
// and payments the receipt comes to 40 lines.
Order benchOrder() {
  // Quantities and prices are fixed so every run lays out the same receipt; item 0 has quantity 2,
  // which gives it the unit-price line.
  Order o;
  o.orderNumber = "20250115-0042";
  DiningTable t;
  t.name = "Bahçe 12";
  o.table = t;
  const char* names[] = {"Mercimek Çorbası", "İskender Kebap", "Adana Kebap Acılı",
                         "Çoban Salatası",   "Künefe",         "Ayran",
                         "Şalgam Suyu",      "Türk Kahvesi"};
  // Index-aligned with names: five items at rate 10, the last three at 20, so the tax section
  // shows two rates.
  int64_t rates[] = {10, 10, 10, 10, 10, 20, 20, 20};
  for (int i = 0; i < 8; ++i) {
    OrderItem it;
    it.id = "item-" + std::to_string(i);
    it.name = names[i];
    it.quantity = i == 0 ? 2 : 1;
    // Prices rise by 1000 per item: item 0 costs 2 × 4550 = 9100, item 7 costs 1 × 11550.
    it.unitPrice = 4550 + i * 1000;
    it.totalPrice = it.quantity * it.unitPrice;
    it.taxRate = rates[i];
    it.status = "sent";
    o.items.push_back(it);
  }
  o.discountTotal = 1000;
  return o;
}

// One cash and one card payment, so the payments section prints two lines.
std::vector<Payment> benchPayments() {
  Payment cash, card;
  cash.method = "cash";
  cash.amount = 50000;
  card.method = "card";
  card.amount = 40000;
  return {cash, card};
}

// Both the service and the immediately-invoked lambda are statics, so the business info is set
// once on first call and every benchmark shares one service; its character mode is therefore
// whatever the last caller set.
ReceiptService& service() {
  static ReceiptService svc;
  static const bool ready = [] {
    svc.SetBusinessInfo("Lezzet Durağı Restoran", "0212 555 00 00",
                        "Caferağa Mah. Moda Cad. No:145 Kadıköy İstanbul", "Yine bekleriz!");
    return true;
  }();
  (void)ready;
  return svc;
}

void BM_ReceiptLayoutAndEncode(benchmark::State& state, const char* mode) {
  ReceiptService& svc = service();
  // Set per benchmark because the shared service keeps the mode of the previous one.
  svc.SetCharMode(mode);
  const Order order = benchOrder();
  const auto payments = benchPayments();
  size_t lines = 0, bytes = 0;
  for (auto _ : state) {
    ReceiptData doc = svc.GenerateReceipt(order, payments, 250);
    // Kept from the last iteration only, to report the receipt's size as counters.
    lines = doc.lines.size();
    bytes = doc.rawBytes.size();
    benchmark::DoNotOptimize(doc);
  }
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK_CAPTURE(BM_ReceiptLayoutAndEncode, utf8, "utf8");
BENCHMARK_CAPTURE(BM_ReceiptLayoutAndEncode, utf8v2, "utf8v2");
BENCHMARK_CAPTURE(BM_ReceiptLayoutAndEncode, utf8v3, "utf8v3");
BENCHMARK_CAPTURE(BM_ReceiptLayoutAndEncode, win1254, "win1254");
BENCHMARK_CAPTURE(BM_ReceiptLayoutAndEncode, gdi, "gdi");

void BM_EncodeOnly(benchmark::State& state, const char* mode) {
  ReceiptService& svc = service();
  // Layout is done once in "gdi" mode outside the loop, so only encodeESCPOS with the captured
  // mode is timed on identical lines.
  svc.SetCharMode("gdi");
  const auto lines = svc.GenerateReceipt(benchOrder(), benchPayments(), 250).lines;
  for (auto _ : state) benchmark::DoNotOptimize(encodeESCPOS(lines, mode, 35));
}
BENCHMARK_CAPTURE(BM_EncodeOnly, utf8, "utf8");
BENCHMARK_CAPTURE(BM_EncodeOnly, win1254, "win1254");

// Font set-up, drawing, threshold and job bytes, as one raster print does.
void BM_RasterizeReceipt(benchmark::State& state) {
  ReceiptService& svc = service();
  svc.SetCharMode("gdi");
  const auto lines = svc.GenerateReceipt(benchOrder(), benchPayments(), 250).lines;
  // Scale comes from Arg(2) or Arg(5), so the raster cost is measured at two sizes.
  const int scale = static_cast<int>(state.range(0));
  size_t jobBytes = 0;
  for (auto _ : state) {
    auto image = renderRasterImage(lines, scale, true);
    if (!image) {
      state.SkipWithError(image.error().message().c_str());
      // Leaves the loop because *image below would be read from a failed result.
      break;
    }
    auto job = buildRasterJob(*image);
    jobBytes = job.size();
    benchmark::DoNotOptimize(job);
  }
  state.counters["lines"] = static_cast<double>(lines.size());
  state.counters["job_bytes"] = static_cast<double>(jobBytes);
}
BENCHMARK(BM_RasterizeReceipt)->Arg(2)->Arg(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brivex

BENCHMARK_MAIN();
