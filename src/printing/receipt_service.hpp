#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/clock.hpp"
#include "domain/order.hpp"
#include "domain/payment.hpp"
#include "domain/report_rows.hpp"
#include "service/tax_setting.hpp"

namespace brivex {

// A document ready for a printer: the laid-out text lines and their ESC/POS
// encoding in the character mode in force when it was generated.
struct ReceiptData {
  std::vector<std::string> lines;
  std::vector<uint8_t> rawBytes;
};

// {"lines": [...], "raw_bytes": "<standard Base64>"}; raw_bytes is left out
// when there are no bytes.
nlohmann::ordered_json toJSON(const ReceiptData& data);
// {"text": the lines joined by "\n", "lines": [...]}: what the screen shows
// is the printed document itself, never a second layout of it.
nlohmann::ordered_json toPreviewJSON(const ReceiptData& data);

// One row of a document's tax section.
struct TaxBreakdown {
  int64_t rate = 0;    // percent
  int64_t amount = 0;  // kuruş
};

// The figures of one business day for the end-of-day slip ("Gün Sonu").
// Amounts in kuruş.
struct EndOfDaySummary {
  std::string date;  // local "YYYY-MM-DD"
  int64_t grossSales = 0;
  int64_t orderCount = 0;
  int64_t cashTotal = 0;
  int64_t cardTotal = 0;
  int64_t otherTotal = 0;
  // Takings per payment type (by total descending); the slip breaks "Diğer"
  // down by them.
  std::vector<PaymentTypeRow> byType;
  int64_t taxTotal = 0;
  std::vector<TaxBreakdown> taxes;  // ascending by rate
  int64_t cancelCount = 0;
  int64_t cancelValue = 0;
  int64_t discountTotal = 0;
  int64_t complimentaryTotal = 0;  // "İkram Tutarı"
  int64_t tipTotal = 0;
  int64_t tipCash = 0;  // left in cash over the bill, straight to the waiter
  int64_t tipCard = 0;  // charged on the card, paid to the waiter from the drawer
  struct Product {
    std::string name;
    int64_t quantity = 0;
    int64_t revenue = 0;
  };
  std::vector<Product> topProducts;  // best sellers first
  // Money given back that day; sales, KDV and payments above are net of it.
  int64_t refundTotal = 0;
};
nlohmann::ordered_json toJSON(const EndOfDaySummary& s);

// Order-item identifiers (a selection or a ticket filter).
using ItemIDSet = std::unordered_set<std::string>;

// Everything a document depends on besides its order; copied whole at the
// start of each document so a concurrent change never mixes two states.
struct ReceiptSettings {
  std::string businessName;
  std::string businessPhone;
  std::string businessAddr;
  std::string footer;
  uint8_t codePage = 35;
  std::string charMode = "gdi";
  int gdiFontScale = 2;
  bool gdiBold = true;
  // Taken from the program's TaxSetting when the copy is made.
  bool priceIncludesTax = true;
};

// Lays orders out as 42-column text documents (customer receipt, partial
// receipt, station ticket, cancellation ticket) and encodes them as ESC/POS.
// Thread-safe: setters may run while documents are generated; each document
// sees one consistent copy of the settings. Generators never fail and touch
// no database.
class ReceiptService {
 public:
  static constexpr size_t kLineWidth = 42;
  static constexpr size_t kMaxReceiptNameLength = 24;

  // The start-up defaults: no business details, code page 35, mode "gdi",
  // raster scale 2, bold. Whether prices include tax is the shared `tax`
  // holder's to say; without one the service keeps its own (included, or as
  // `settings` says).
  ReceiptService() : ReceiptService(ReceiptSettings{}) {}
  explicit ReceiptService(std::shared_ptr<const TaxSetting> tax)
      : ReceiptService(ReceiptSettings{}, systemClock(), std::move(tax)) {}
  // The clock dates every document.
  explicit ReceiptService(ReceiptSettings settings, std::shared_ptr<const Clock> clock = systemClock(),
                          std::shared_ptr<const TaxSetting> tax = nullptr)
      : settings_(std::move(settings)),
        clock_(std::move(clock)),
        tax_(tax ? std::move(tax) : std::make_shared<const TaxSetting>(settings_.priceIncludesTax)) {}

  ReceiptSettings GetSettings() const;

  void SetBusinessName(std::string value);
  void SetBusinessPhone(std::string value);
  void SetBusinessAddr(std::string value);
  void SetFooter(std::string value);
  // Replaces the four business fields at once.
  void SetBusinessInfo(std::string name, std::string phone, std::string addr, std::string footer);
  std::string GetBusinessName() const;
  std::string GetBusinessPhone() const;
  std::string GetBusinessAddr() const;
  std::string GetFooter() const;

  void SetCodePage(uint8_t value);
  uint8_t GetCodePage() const;
  void SetCharMode(std::string value);
  std::string GetCharMode() const;
  void SetGdiFontScale(int value);
  int GetGdiFontScale() const;
  void SetGdiBold(bool value);
  bool GetGdiBold() const;
  bool GetPriceIncludesTax() const;

  // Paket orders (takeaway, delivery) open every receipt and ticket with
  // "PAKET" or "ADRESE TESLİM" and the customer's name at double size; the
  // receipt adds phone, address and note.
  //
  // The customer receipt. For a paid (closed) order it lists every line that
  // is not cancelled; for an open one (a bill before paying) the lines still
  // to pay. Then each payment under its type's name, and the cash handed over
  // and its change as the payments record them (payments without that record
  // show `tendered` when > 0 and `change` when > 0). Payments that leave part
  // of an open order's grand total unpaid mark it "** KISMİ ÖDEME **" and add
  // "Ödenen" and "Kalan".
  ReceiptData GenerateReceipt(const Order& order, const std::vector<Payment>& payments,
                              int64_t change, int64_t tendered = 0) const;
  // The receipt of a payment for chosen items (whatever their status).
  ReceiptData GeneratePartialReceipt(const Order& order, const ItemIDSet& selected,
                                     const std::optional<Payment>& payment, int64_t change) const;
  // The preparation ticket of a station for its "new" and "sent" items,
  // restricted to `filter` when given; nullopt when no item qualifies.
  std::optional<ReceiptData> GenerateStationTicket(const Order& order, std::string_view station,
                                                   const ItemIDSet* filter) const;
  std::optional<ReceiptData> GenerateKitchenTicket(const Order& order) const;
  // nullopt when the order has no item with that identifier.
  std::optional<ReceiptData> GenerateCancelTicket(const Order& order,
                                                  std::string_view itemId) const;
  // One void ticket listing every given line (a whole order cancelled at one
  // station); nullopt when none of them is in the order.
  std::optional<ReceiptData> GenerateCancelTicketForLines(const Order& order, const ItemIDSet& itemIds) const;

  // The refund slip: "İADE" large, the check, each refunded line (units or
  // share) with its amount, KDV per rate, the total given back and how.
  ReceiptData GenerateRefundSlip(const Order& order, const Refund& refund) const;

  // The end-of-day slip: business header, the day, sales, tax per rate,
  // payment methods, orders, cancellations and the best sellers.
  ReceiptData GenerateEndOfDay(const EndOfDaySummary& summary) const;

  // Tax per rate over the items that are neither cancelled nor paid, computed
  // per item and summed, ascending by rate.
  std::vector<TaxBreakdown> calcTaxBreakdownActive(const Order& order) const;

  // ESC/POS bytes of the lines in the current mode and code page.
  std::vector<uint8_t> toESCPOS(const std::vector<std::string>& lines) const;

  // Layout helpers; widths count code points.
  static std::string center(std::string_view text);
  static std::vector<std::string> wrapCenter(std::string_view text);
  static std::string leftRight(std::string_view left, std::string_view right);

 private:
  mutable std::mutex mu_;
  ReceiptSettings settings_;
  std::shared_ptr<const Clock> clock_ = systemClock();
  std::shared_ptr<const TaxSetting> tax_;
};

}  // namespace brivex
