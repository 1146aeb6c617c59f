// Automatic printing on order events, and the printing bridge operations.
#include <map>

#include "app/app.hpp"
#include "core/log.hpp"
#include "domain/enums.hpp"
#include "printing/escpos_encoder.hpp"
#include "repository/category_repo.hpp"
#include "repository/menuitem_repo.hpp"
#include "repository/order_repo.hpp"
#include "repository/payment_repo.hpp"

namespace brivex {

Status App::printReceipt(const std::string& station, const ReceiptData& doc) {
  const ReceiptSettings s = receipt->GetSettings();
  const std::string mode = printer->StationCharMode(station, s.charMode);
  if (mode == "gdi") {
    return printer->GDIPrintToStation(station, doc.lines, GDIPrintOpts{s.gdiFontScale, s.gdiBold});
  }
  // The document was encoded in the global mode; a station with a mode of
  // its own gets the same lines in that one.
  if (mode != s.charMode) return printer->PrintToStation(station, encodeESCPOS(doc.lines, mode, s.codePage));
  return printer->PrintToStation(station, doc.rawBytes);
}

std::string App::getCategoryPrintStation(const std::string& menuItemId) {
  // Read afresh every time: a category's station may change between sends.
  auto item = menuItemRepo->GetByID(menuItemId);
  if (!item) return "kitchen";
  auto categories = categoryRepo->GetAll();
  if (!categories) return "kitchen";
  for (const auto& c : *categories) {
    if (c.id == item->categoryId) return c.printStation.empty() ? "kitchen" : c.printStation;
  }
  return "kitchen";
}

std::optional<ItemIDSet> App::captureNewItemIDs(const std::string& orderId) {
  auto o = orderRepo->GetByID(orderId);
  if (!o) return std::nullopt;
  ItemIDSet ids;
  for (const auto& item : o->items) {
    if (item.status == item_status::kNew) ids.insert(item.id);
  }
  return ids;
}

void App::autoPrintStationTickets(const Order& o, const ItemIDSet& newIds) {
  logf("[PRINT] Sipariş={}, yeni gönderilen={} item", o.orderNumber, newIds.size());
  std::map<std::string, ItemIDSet> groups;
  for (const auto& item : o.items) {
    if (!newIds.contains(item.id)) continue;
    const std::string station = getCategoryPrintStation(item.menuItemId);
    logf("[PRINT]   {} -> {}", item.name, station);
    if (station != "none") groups[station].insert(item.id);
  }
  for (const auto& [station, ids] : groups) {
    if (!printer->IsAutoPrint(station)) {
      logf("[PRINT] {}: otomatik yazdırma kapalı", station);
      continue;
    }
    auto ticket = receipt->GenerateStationTicket(o, station, &ids);
    if (!ticket) continue;
    logf("[PRINT] {}: gönderiliyor (mod={})...", station, receipt->GetCharMode());
    if (auto st = printReceipt(station, *ticket); !st) {
      logf("[PRINT] {} hatası: {}", station, st.error().message());
    } else {
      logf("[PRINT] {}: OK", station);
    }
  }
}

void App::autoPrintCancelTicket(const Order& o, const std::string& itemId) {
  const OrderItem* found = nullptr;
  for (const auto& item : o.items) {
    if (item.id == itemId) {
      found = &item;
      break;
    }
  }
  if (!found) return;
  const std::string station = getCategoryPrintStation(found->menuItemId);
  // The automatic switch is not asked: a kitchen must always learn of a cancel.
  if (station == "none" || !printer->IsStationEnabled(station)) return;
  auto ticket = receipt->GenerateCancelTicket(o, itemId);
  if (!ticket) return;
  logf("[PRINT] İPTAL fişi {} (mod={})", station, receipt->GetCharMode());
  if (auto st = printReceipt(station, *ticket); !st) {
    logf("[PRINT] İPTAL {} hatası: {}", station, st.error().message());
  } else {
    logf("[PRINT] İPTAL {}: OK", station);
  }
}

void App::autoPrintVoidTickets(const Order& o, const ItemIDSet& itemIds) {
  std::map<std::string, ItemIDSet> groups;
  for (const auto& item : o.items) {
    if (itemIds.contains(item.id)) groups[getCategoryPrintStation(item.menuItemId)].insert(item.id);
  }
  for (const auto& [station, ids] : groups) {
    // As with one line: the kitchen must learn of a void whatever the
    // automatic switch says.
    if (station == "none" || !printer->IsStationEnabled(station)) continue;
    auto ticket = receipt->GenerateCancelTicketForLines(o, ids);
    if (!ticket) continue;
    logf("[PRINT] İPTAL fişi {} (mod={})", station, receipt->GetCharMode());
    if (auto st = printReceipt(station, *ticket); !st) {
      logf("[PRINT] İPTAL {} hatası: {}", station, st.error().message());
    } else {
      logf("[PRINT] İPTAL {}: OK", station);
    }
  }
}

void App::autoPrintReceipt(const std::string& orderId, int64_t tendered, int64_t change) {
  const bool autoPrint = printer->IsAutoPrint("receipt");
  logf("[PRINT] autoPrintReceipt: orderID={} autoPrint={}", orderId, autoPrint);
  if (!autoPrint) {
    logLine("[PRINT] Kasa yazıcısı otomatik yazdırma kapalı");
    return;
  }
  auto doc = GenerateReceipt(orderId, tendered, change);
  if (!doc) {
    logf("[PRINT] Fiş üretim hatası: {}", doc.error().message());
    return;
  }
  logf("[PRINT] Kasa fişi üretildi (mod={}), yazıcıya gönderiliyor...", receipt->GetCharMode());
  if (auto st = printReceipt("receipt", *doc); !st) {
    logf("[PRINT] Kasa yazdırma hatası: {}", st.error().message());
  } else {
    logLine("[PRINT] Kasa fişi başarıyla gönderildi");
  }
}

void App::autoPrintPartialReceipt(const Order& o, const ItemIDSet& paidIds, const std::optional<Payment>& pay,
                                  int64_t change) {
  if (!printer->IsAutoPrint("receipt")) return;
  const ReceiptData doc = receipt->GeneratePartialReceipt(o, paidIds, pay, change);
  if (auto st = printReceipt("receipt", doc); !st) {
    logf("[PRINT] Kısmi fiş yazdırma hatası: {}", st.error().message());
  }
}

Result<ReceiptData> App::GenerateReceipt(const std::string& orderId, int64_t tendered, int64_t change) {
  auto o = orderRepo->GetByID(orderId);
  if (!o) return std::unexpected(o.error());
  std::vector<Payment> payments;
  if (auto p = paymentRepo->GetByOrderID(orderId)) payments = std::move(*p);
  if (change < 0) {
    // Stored payments are capped at the balance, so they carry no change;
    // a receipt printed later shows none rather than a guess.
    int64_t paid = 0;
    for (const auto& p : payments) paid += p.amount;
    change = paid - o->grandTotal > 0 ? paid - o->grandTotal : 0;
  }
  return receipt->GenerateReceipt(*o, payments, change, tendered);
}

Result<std::optional<ReceiptData>> App::GenerateKitchenTicket(const std::string& orderId) {
  auto o = orderRepo->GetByID(orderId);
  if (!o) return std::unexpected(o.error());
  return receipt->GenerateStationTicket(*o, "kitchen", nullptr);
}

Result<ReceiptData> App::GeneratePartialReceipt(const std::string& orderId, const std::vector<std::string>& itemIds) {
  auto o = orderRepo->GetByID(orderId);
  if (!o) return std::unexpected(o.error());
  const ItemIDSet selected(itemIds.begin(), itemIds.end());
  return receipt->GeneratePartialReceipt(*o, selected, std::nullopt, 0);
}

Status App::PrintReceipt(const std::string& orderId) {
  auto doc = GenerateReceipt(orderId);
  if (!doc) return std::unexpected(doc.error());
  return printReceipt("receipt", *doc);
}

Status App::PrintKitchenTicket(const std::string& orderId) {
  auto ticket = GenerateKitchenTicket(orderId);
  if (!ticket) return std::unexpected(ticket.error());
  if (!*ticket) return {};
  return printReceipt("kitchen", **ticket);
}

Status App::ConfigurePrinterStation(const std::string& station, const std::string& type, const std::string& address,
                                    bool enabled, bool autoPrint) {
  // The station's own print mode is set apart (SetStationCharMode) and kept.
  StationConfig c{station, type, address, enabled, autoPrint};
  c.charMode = printer->GetStationConfig(station).charMode;
  printer->ConfigureStation(c);
  return settingRepo->Set("printer_stations", printer->ExportConfigJSON(), "printer");
}

Status App::SetPrinterCharMode(const std::string& mode) {
  receipt->SetCharMode(mode);
  return settingRepo->Set("printer_charmode", mode, "printer");
}

Status App::SetGdiFontScale(int64_t scale) {
  if (scale < 0 || scale > 5) scale = 2;
  receipt->SetGdiFontScale(static_cast<int>(scale));
  return settingRepo->Set("gdi_font_scale", std::to_string(scale), "printer");
}

Status App::SetGdiBold(bool bold) {
  receipt->SetGdiBold(bold);
  return settingRepo->Set("gdi_font_bold", bold ? "1" : "0", "printer");
}

}  // namespace brivex
