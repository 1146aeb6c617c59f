/*
 * Builds the text lines and ESC/POS bytes for customer receipts, partial-payment slips, station
 * and cancel tickets, end-of-day reports and refund slips, laid out in kWidth columns counted in
 * code points. Each document method takes a copy of the settings under mu_, with the tax mode read
 * from the tax service. It reads the clock once, appends lines through the shared helpers, and
 * ends in finish, which encodes the lines with the copied character mode and code page. Lines that
 * start with kLargeLineMark are drawn at double size, and the JSON converters strip that mark for
 * display. The setters and getters share mu_, so a document can be built while another thread
 * changes settings.
 */
#include "printing/receipt_service.hpp"

#include <algorithm>
#include <ctime>
#include <map>

#include <fmt/format.h>
#include <utf8proc.h>

#include "core/money.hpp"
#include "core/timestamp.hpp"
#include "core/utf8.hpp"
#include "domain/enums.hpp"
#include "printing/escpos_encoder.hpp"

namespace brivex {
namespace {

constexpr size_t kWidth = ReceiptService::kLineWidth;

// Amounts are in kuruş; formatLira renders them and " TL" is appended.
std::string money(int64_t kurus) { return formatLira(kurus) + " TL"; }

std::string rule(char c) { return std::string(kWidth, c); }

std::tm localTime(const Timestamp& now) {
  // Adds the stored offset to the Unix seconds and reads the sum as UTC. The fields are then local
  // wall-clock time without consulting the process's time zone; for example, an offset of 10800
  // moves the hour three ahead of UTC.
  std::time_t t = static_cast<std::time_t>(now.unixSeconds() + now.offsetSeconds());
  std::tm tm{};
  gmtime_r(&t, &tm);
  return tm;
}

std::string receiptDate(const std::tm& tm) {
  return fmt::format("{:02d}.{:02d}.{:04d} {:02d}:{:02d}", tm.tm_mday, tm.tm_mon + 1,
                     tm.tm_year + 1900, tm.tm_hour, tm.tm_min);
}

std::string ticketTime(const std::tm& tm) {
  return fmt::format("{:02d}:{:02d}", tm.tm_hour, tm.tm_min);
}

// A line that is neither cancelled nor already paid: what an open bill still shows.
bool isListed(const OrderItem& item) {
  return item.status != item_status::kCancelled && item.status != item_status::kPaid;
}

// Rows per rate, computed per item so that rounding matches what each line
// carried; std::map keeps them ascending.
template <typename Pred>
std::vector<TaxBreakdown> taxRows(const Order& order, bool priceIncludesTax, Pred include) {
  // Keyed by rate, so rows come out in ascending rate. Tax is summed line by line, not computed
  // once on each rate's total, and lines with a rate of 0 or less give no row.
  std::map<int64_t, int64_t> byRate;
  for (const auto& item : order.items) {
    if (!include(item) || item.taxRate <= 0) continue;
    byRate[item.taxRate] += lineTax(item.charged(), item.taxRate, priceIncludesTax);
  }
  std::vector<TaxBreakdown> rows;
  rows.reserve(byRate.size());
  for (const auto& [rate, amount] : byRate) rows.push_back({rate, amount});
  return rows;
}

// The code points trimmed from the ends of a wrapped piece: the ASCII blanks and the listed
// Unicode spaces, plus the U+2000–U+200A range via the default case.
bool isWhiteSpace(char32_t c) {
  switch (c) {
    case U'\t': case U'\n': case U'\v': case U'\f': case U'\r': case U' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F:
    case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// Decoded to code points so wrapCenter can cut by column rather than by byte.
std::u32string decodeAll(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (size_t pos = 0; pos < s.size();) out.push_back(utf8::decode(s, pos));
  return out;
}

std::string encodeAll(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) utf8::append(out, c);
  return out;
}

std::string upper(std::string_view s) {
  std::string out;
  for (size_t pos = 0; pos < s.size();) {
    auto c = utf8::decode(s, pos);
    // utf8proc maps one code point to one code point, so the output has exactly as many code
    // points as the input.
    utf8::append(out, static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(c))));
  }
  return out;
}

void appendHeader(std::vector<std::string>& lines, const ReceiptSettings& s) {
  // Empty business fields print no line at all, so the header can shrink to nothing.
  if (!s.businessName.empty()) lines.push_back(ReceiptService::center(s.businessName));
  if (!s.businessPhone.empty()) lines.push_back(ReceiptService::center("Tel: " + s.businessPhone));
  if (!s.businessAddr.empty()) {
    for (auto& l : ReceiptService::wrapCenter(s.businessAddr)) lines.push_back(std::move(l));
  }
}

void appendOrderInfo(std::vector<std::string>& lines, const Order& order, const std::tm& now) {
  lines.push_back(fmt::format("Fiş No  : {}", order.orderNumber));
  if (order.table) lines.push_back(fmt::format("Masa    : {}", order.table->name));
  lines.push_back(fmt::format("Tarih   : {}", receiptDate(now)));
}

void appendItemHeading(std::vector<std::string>& lines) {
  lines.push_back(rule('-'));
  lines.push_back(ReceiptService::leftRight("Ürün", "Tutar"));
  lines.push_back(rule('-'));
}

void appendItem(std::vector<std::string>& lines, const OrderItem& item) {
  // A name longer than kMaxReceiptNameLength code points is cut, so the amount column still fits
  // beside it.
  std::string name = utf8::length(item.name) > ReceiptService::kMaxReceiptNameLength
                         ? utf8::prefix(item.name, ReceiptService::kMaxReceiptNameLength)
                         : item.name;
  if (item.complimentary) {
    // Given free: the guest sees what it was and that it costs nothing.
    lines.push_back(ReceiptService::leftRight(name, "İkram"));
    // A complimentary line prints no amount; the quantity line shows the list price per unit for
    // reference.
    if (item.quantity > 1) lines.push_back(fmt::format("  {}x{}", item.quantity, money(item.listPrice)));
    return;
  }
  lines.push_back(ReceiptService::leftRight(name, money(item.totalPrice)));
  if (item.quantity > 1) lines.push_back(fmt::format("  {}x{}", item.quantity, money(item.unitPrice)));
  // What an option adds to (or takes off) one unit; free choices are the
  // kitchen's business, not the guest's bill.
  for (const auto& o : item.options) {
    if (o.priceDelta == 0) continue;
    std::string label = "  + " + o.name;
    if (utf8::length(label) > ReceiptService::kMaxReceiptNameLength) {
      label = utf8::prefix(label, ReceiptService::kMaxReceiptNameLength);
    }
    // The sign is written separately and money gets the magnitude, so a delta of -250 kuruş prints
    // as "-" followed by money(250).
    lines.push_back(ReceiptService::leftRight(label, (o.priceDelta > 0 ? "+" : "-") + money(o.priceDelta < 0 ? -o.priceDelta : o.priceDelta)));
  }
}

// The chosen options under a ticket line, one per line, indented: a single
// choice as "Şeker: Orta", an extra among several as "+ Ekstra peynir".
void appendTicketOptions(std::vector<std::string>& lines, const OrderItem& item) {
  for (const auto& o : item.options) {
    // A groupMax of 0 or 1 counts as a single-choice group and prints as "group: choice".
    if (o.groupMax <= 1) {
      lines.push_back(fmt::format("  {}: {}", o.groupName, o.name));
    } else {
      lines.push_back(fmt::format("  + {}", o.name));
    }
  }
}

// "İndirim %10 Müdavim" / "İndirim Yuvarlama": the label of a discount line.
std::string discountLabel(const OrderDiscount& d) {
  std::string label = "İndirim";
  if (d.kind == discount_kind::kPercent) {
    // value is in tenths of a percent: 100 prints " %10" and 125 prints " %12,5".
    label += d.value % 10 == 0 ? fmt::format(" %{}", d.value / 10) : fmt::format(" %{},{}", d.value / 10, d.value % 10);
  }
  if (!d.reason.empty()) label += " " + d.reason;
  // Keeps 14 columns free for the amount and the gap, and cuts the label to the rest.
  const size_t room = kWidth - 14;
  return utf8::length(label) > room ? utf8::prefix(label, room) : label;
}

// The discount lines of the listed lines: each discount with what it took
// off them (its part on lines paid earlier is not on an open bill), then
// their sum. Older orders with a total but no discount rows print one line.
int64_t appendDiscounts(std::vector<std::string>& lines, const Order& order, bool closed, int64_t listedDiscount) {
  // No discount on the listed lines: nothing is printed and 0 is returned.
  if (listedDiscount <= 0) return 0;
  int64_t shown = 0;
  const size_t start = lines.size();
  for (const auto& d : order.discounts) {
    // An open bill shows only the part of each discount not yet paid; for example, an amount of
    // 1000 with 400 paid shows 600.
    const int64_t amount = closed ? d.amount : d.amount - d.paidAmount;
    if (amount <= 0) continue;
    lines.push_back(ReceiptService::leftRight(discountLabel(d), "-" + money(amount)));
    shown += amount;
  }
  // For example, rows of 600 and 300 against a listed 1000 are dropped in favour of a single line
  // of 1000.
  if (shown != listedDiscount) {
    // The rows would not add up to the lines listed: one line with the sum.
    lines.resize(start);
    lines.push_back(ReceiptService::leftRight("İndirim", "-" + money(listedDiscount)));
  }
  // Returns the listed amount whichever form was printed, so the caller's totals do not depend on
  // the row detail.
  return listedDiscount;
}

// Tips taken with the payments shown ("Bahşiş (Kart)").
void appendTips(std::vector<std::string>& lines, const Order& order, const std::vector<Payment>& payments) {
  for (const auto& t : order.tips) {
    // A tip shows only when its paymentId matches one of the given payments; a tip with no payment
    // id never shows.
    const bool shown = std::any_of(payments.begin(), payments.end(),
                                   [&](const Payment& p) { return t.paymentId && p.id == *t.paymentId; });
    if (!shown) continue;
    // Any method other than card is labelled as cash.
    lines.push_back(ReceiptService::leftRight(t.method == payment_method::kCard ? "Bahşiş (Kart)" : "Bahşiş (Nakit)",
                                              money(t.amount)));
  }
}

void appendFooter(std::vector<std::string>& lines, const ReceiptSettings& s) {
  lines.push_back(rule('='));
  if (!s.footer.empty()) lines.push_back(ReceiptService::center(s.footer));
  lines.emplace_back();
}

std::string stationHeading(std::string_view station) {
  // Any other station name is shown uppercased, so "pizza" gives "*** PIZZA ***".
  if (station == "kitchen") return "*** MUTFAK ***";
  if (station == "bar") return "*** BAR ***";
  return fmt::format("*** {} ***", upper(station));
}

// A line at double size, centred in its 21 columns (cut to them).
std::string largeLine(std::string_view text) {
  // Text longer than kLargeLineWidth is cut first. The mark is followed by (kLargeLineWidth − n) /
  // 2 spaces, rounded down, so an odd leftover column falls on the right.
  std::string t = utf8::length(text) > kLargeLineWidth ? utf8::prefix(text, kLargeLineWidth) : std::string(text);
  const size_t n = utf8::length(t);
  return std::string(1, kLargeLineMark) + std::string((kLargeLineWidth - n) / 2, ' ') + t;
}

// Paket orders say so at the top, large, with whom they are for; the
// receipt adds how to reach them.
void appendPaketHeading(std::vector<std::string>& lines, const Order& order, bool contact) {
  // Orders that are not paket orders get no heading here.
  if (!isPaketOrderType(order.orderType)) return;
  // A delivery order gets the delivery heading, and every other paket type gets the plain one.
  lines.push_back(largeLine(order.orderType == kOrderTypeDelivery ? "ADRESE TESLİM" : "PAKET"));
  if (order.customerName && !order.customerName->empty()) lines.push_back(largeLine(*order.customerName));
  // Tickets pass contact = false and stop after the name; only the receipt prints phone, address
  // and note.
  if (!contact) return;
  if (order.customerPhone && !order.customerPhone->empty()) lines.push_back("Tel     : " + *order.customerPhone);
  if (order.customerAddress && !order.customerAddress->empty()) {
    std::string rest = *order.customerAddress;
    std::string label = "Adres   : ";
    // Wrapped in the columns after the label, every piece kept.
    while (!rest.empty()) {
      // room is recomputed on each pass: the first piece fits after the 10-column label, later
      // pieces after 10 spaces.
      const size_t room = kWidth - utf8::length(label);
      std::string piece = utf8::length(rest) > room ? utf8::prefix(rest, room) : rest;
      // prefix returns whole code points, so cutting at its byte size continues at the next
      // character, never inside one.
      rest = rest.substr(piece.size());
      lines.push_back(label + piece);
      label = std::string(10, ' ');
    }
  }
  if (order.customerNote && !order.customerNote->empty()) lines.push_back("Not     : " + *order.customerNote);
}

// Removes the one-byte mark so previews and JSON show the plain text.
std::string withoutMark(const std::string& line) { return isLargeLine(line) ? line.substr(1) : line; }

ReceiptData finish(std::vector<std::string> lines, const ReceiptSettings& s) {
  ReceiptData data;
  // The bytes are encoded before the lines are moved into the result, because the move leaves
  // lines empty.
  data.rawBytes = encodeESCPOS(lines, s.charMode, s.codePage);
  data.lines = std::move(lines);
  return data;
}

}  // namespace

// --- settings -------------------------------------------------------------

ReceiptSettings ReceiptService::GetSettings() const {
  // Copied under the lock; the tax mode is then read from the tax service outside the lock and
  // overrides any stored value.
  ReceiptSettings s;
  {
    std::lock_guard lock(mu_);
    s = settings_;
  }
  s.priceIncludesTax = tax_->priceIncludesTax();
  return s;
}

bool ReceiptService::GetPriceIncludesTax() const { return tax_->priceIncludesTax(); }

// Each setter moves the value in and each getter returns a copy, both under mu_.
#define BRIVEX_SETTING(Setter, Getter, Type, field)   \
  void ReceiptService::Setter(Type value) {           \
    std::lock_guard lock(mu_);                        \
    settings_.field = std::move(value);               \
  }                                                   \
  Type ReceiptService::Getter() const {               \
    std::lock_guard lock(mu_);                        \
    return settings_.field;                           \
  }

BRIVEX_SETTING(SetBusinessName, GetBusinessName, std::string, businessName)
BRIVEX_SETTING(SetBusinessPhone, GetBusinessPhone, std::string, businessPhone)
BRIVEX_SETTING(SetBusinessAddr, GetBusinessAddr, std::string, businessAddr)
BRIVEX_SETTING(SetFooter, GetFooter, std::string, footer)
BRIVEX_SETTING(SetCodePage, GetCodePage, uint8_t, codePage)
BRIVEX_SETTING(SetCharMode, GetCharMode, std::string, charMode)
BRIVEX_SETTING(SetGdiFontScale, GetGdiFontScale, int, gdiFontScale)
BRIVEX_SETTING(SetGdiBold, GetGdiBold, bool, gdiBold)
#undef BRIVEX_SETTING

void ReceiptService::SetBusinessInfo(std::string name, std::string phone, std::string addr,
                                     std::string footer) {
  // All four fields are replaced under one lock, so a document being built never mixes old and new
  // business details.
  std::lock_guard lock(mu_);
  settings_.businessName = std::move(name);
  settings_.businessPhone = std::move(phone);
  settings_.businessAddr = std::move(addr);
  settings_.footer = std::move(footer);
}

// --- layout ---------------------------------------------------------------

std::string ReceiptService::center(std::string_view text) {
  // Text as wide as the line or wider is returned unchanged. Otherwise the left pad is half the
  // free columns, rounded down; for example, 11 free columns give 5 spaces.
  size_t n = utf8::length(text);
  if (n >= kWidth) return std::string(text);
  return std::string((kWidth - n) / 2, ' ') + std::string(text);
}

std::string ReceiptService::leftRight(std::string_view left, std::string_view right) {
  auto used = static_cast<int64_t>(utf8::length(left) + utf8::length(right));
  int64_t gap = static_cast<int64_t>(kWidth) - used;
  // When both parts do not fit, one space is kept and the line runs past the width rather than
  // cutting either part.
  if (gap <= 0) gap = 1;
  std::string out(left);
  out.append(static_cast<size_t>(gap), ' ');
  out.append(right);
  return out;
}

std::vector<std::string> ReceiptService::wrapCenter(std::string_view text) {
  // Text that fits gives one centred line without decoding.
  if (utf8::length(text) <= kWidth) return {center(text)};
  std::u32string rest = decodeAll(text);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < rest.size()) {
    size_t remaining = rest.size() - start;
    size_t take = std::min(kWidth, remaining);
    if (take < remaining) {
      // Break after the last blank in the back half of the piece, if any.
      for (size_t i = take - 1; i >= take / 2 + 1; --i) {
        if (rest[start + i] == U' ') {
          take = i + 1;
          break;
        }
      }
    }
    // The piece is trimmed of blanks at both ends before centring, but start advances by the
    // untrimmed take, so no text is skipped or repeated.
    std::u32string_view piece(rest.data() + start, take);
    while (!piece.empty() && isWhiteSpace(piece.front())) piece.remove_prefix(1);
    while (!piece.empty() && isWhiteSpace(piece.back())) piece.remove_suffix(1);
    lines.push_back(center(encodeAll(piece)));
    start += take;
  }
  return lines;
}

// --- documents --------------------------------------------------------------

std::vector<TaxBreakdown> ReceiptService::calcTaxBreakdownActive(const Order& order) const {
  // Uses the open-bill filter, so paid and cancelled lines add no tax.
  bool included = GetPriceIncludesTax();
  return taxRows(order, included, isListed);
}

std::vector<uint8_t> ReceiptService::toESCPOS(const std::vector<std::string>& lines) const {
  // Encodes with the current character mode and code page, the same way finish does.
  auto s = GetSettings();
  return encodeESCPOS(lines, s.charMode, s.codePage);
}

ReceiptData ReceiptService::GenerateReceipt(const Order& order, const std::vector<Payment>& payments,
                                            int64_t change, int64_t tendered) const {
  // A sold order lists every line that is not cancelled, paid ones included. An open order also
  // leaves out lines already paid.
  const bool closed = isSoldOrderStatus(order.status);
  auto listed = [closed](const OrderItem& item) {
    return closed ? item.status != item_status::kCancelled : isListed(item);
  };
  const ReceiptSettings s = GetSettings();
  // The clock is read once, so every date on the slip agrees.
  const std::tm now = localTime(clock_->now());
  std::vector<std::string> lines;

  int64_t paid = 0;
  for (const auto& p : payments) paid += p.amount;
  // Only money still owed after the payments makes a receipt partial; a bill
  // nobody has paid towards, or one paid in full, is not.
  const int64_t owed = std::max<int64_t>(0, order.grandTotal - paid);
  // For example, a grand total of 10000 with 4000 paid leaves 6000 owed and is partial. With 0
  // paid, or 10000 paid, it is not partial.
  const bool partial = !closed && paid > 0 && owed > 0;

  appendHeader(lines, s);
  lines.push_back(rule('='));
  if (partial) {
    lines.push_back(center("** KISMİ ÖDEME **"));
  } else {
    // A blank line takes the banner's place, so the layout below stays the same.
    lines.emplace_back();
  }
  appendPaketHeading(lines, order, true);
  appendOrderInfo(lines, order, now);
  lines.emplace_back();
  appendItemHeading(lines);

  int64_t itemsTotal = 0;
  int64_t listedDiscount = 0;
  for (const auto& item : order.items) {
    if (!listed(item)) continue;
    appendItem(lines, item);
    // Line totals and line discounts are summed separately; the discount is taken off only in the
    // grand total.
    itemsTotal += item.totalPrice;
    listedDiscount += item.discount;
  }
  lines.push_back(rule('-'));
  // With tax included, this sum is already the price the guest pays, so it reads as a total rather
  // than a subtotal.
  lines.push_back(leftRight(s.priceIncludesTax ? "Toplam" : "Ara Toplam", money(itemsTotal)));
  // An order stored before discounts were spread over lines has only its total.
  if (listedDiscount == 0 && order.discounts.empty()) listedDiscount = order.discountTotal;
  // The return value is not needed here, because listedDiscount already holds the amount.
  appendDiscounts(lines, order, closed, listedDiscount);

  auto rows = taxRows(order, s.priceIncludesTax, listed);
  int64_t taxSum = 0;
  if (!rows.empty()) {
    lines.push_back(rule('-'));
    for (const auto& row : rows) {
      lines.push_back(leftRight(fmt::format("KDV %{}", row.rate), money(row.amount)));
      taxSum += row.amount;
    }
    lines.push_back(leftRight("KDV Toplam", money(taxSum)));
  }

  // For example, with tax excluded: 10000 + 1000 tax − 500 discount = 10500. With tax included:
  // 10000 − 500 = 9500. A negative result is clamped to 0.
  int64_t grand = s.priceIncludesTax ? itemsTotal - listedDiscount
                                     : itemsTotal + taxSum - listedDiscount;
  if (grand < 0) grand = 0;
  lines.push_back(rule('='));
  lines.push_back(leftRight("TOPLAM", money(grand)));
  lines.emplace_back();

  if (!payments.empty()) {
    lines.push_back(rule('-'));
    // Stored payments know the cash handed over, so a reprint says what the
    // first print said; each cash payment that gave change shows it under
    // itself (an earlier share's cash is not this one's). Older rows fall
    // back to what the caller knows.
    bool known = false;
    for (const auto& p : payments) {
      lines.push_back(leftRight(paymentTypeName(p), money(p.amount)));
      // A payment that recorded the cash handed over counts as known. Once any payment is known,
      // the caller's tendered and change amounts are not printed.
      if (p.received <= 0) continue;
      known = true;
      if (p.method != payment_method::kCash || p.change() <= 0) continue;
      lines.push_back(leftRight("  Alınan", money(p.received)));
      lines.push_back(leftRight("  Para Üstü", money(p.change())));
    }
    if (!known) {
      if (tendered > 0) lines.push_back(leftRight("Alınan", money(tendered)));
      if (change > 0) lines.push_back(leftRight("Para Üstü", money(change)));
    }
    // Only tips tied to the payments listed here are shown.
    appendTips(lines, order, payments);
    if (partial) {
      // Paid and remaining repeat the figures computed for the banner, so the top and bottom of
      // the slip agree.
      lines.push_back(leftRight("Ödenen", money(paid)));
      lines.push_back(leftRight("Kalan", money(owed)));
    }
  }
  lines.emplace_back();
  appendFooter(lines, s);
  return finish(std::move(lines), s);
}

ReceiptData ReceiptService::GeneratePartialReceipt(const Order& order, const ItemIDSet& selected,
                                                   const std::optional<Payment>& payment,
                                                   int64_t change) const {
  const ReceiptSettings s = GetSettings();
  const std::tm now = localTime(clock_->now());
  std::vector<std::string> lines;
  // Lines are chosen by id alone, whatever their status.
  auto isSelected = [&](const OrderItem& item) { return selected.contains(item.id); };

  appendHeader(lines, s);
  lines.push_back(rule('='));
  lines.push_back(center("** KISMİ ÖDEME **"));
  lines.emplace_back();
  appendOrderInfo(lines, order, now);
  lines.emplace_back();
  appendItemHeading(lines);

  int64_t total = 0;
  int64_t discount = 0;
  for (const auto& item : order.items) {
    if (!isSelected(item)) continue;
    appendItem(lines, item);
    total += item.totalPrice;
    discount += item.discount;
  }
  lines.push_back(rule('-'));
  lines.push_back(leftRight("Toplam", money(total)));
  // The discount line prints only when positive, but the sum is subtracted either way.
  if (discount > 0) lines.push_back(leftRight("İndirim", "-" + money(discount)));
  total -= discount;

  int64_t taxSum = 0;
  for (const auto& row : taxRows(order, s.priceIncludesTax, isSelected)) {
    lines.push_back(leftRight(fmt::format("KDV %{}", row.rate), money(row.amount)));
    taxSum += row.amount;
  }
  lines.push_back(rule('='));
  // For example, selected lines of 5000 with a 500 discount and 450 tax give 4950 with tax
  // excluded, or 4500 with tax included.
  lines.push_back(leftRight("ÖDENEN", money(s.priceIncludesTax ? total : total + taxSum)));
  lines.emplace_back();
  if (payment) {
    lines.push_back(leftRight(paymentTypeName(*payment), money(payment->amount)));
    // A cash payment that knows the cash handed over prints both amounts from the payment;
    // otherwise the caller's change is shown if positive.
    if (payment->method == payment_method::kCash && payment->received > 0) {
      lines.push_back(leftRight("Alınan", money(payment->received)));
      lines.push_back(leftRight("Para Üstü", money(payment->change())));
    } else if (change > 0) {
      lines.push_back(leftRight("Para Üstü", money(change)));
    }
  }
  // Only tips tied to this one payment are shown.
  if (payment) appendTips(lines, order, {*payment});
  lines.emplace_back();
  appendFooter(lines, s);
  return finish(std::move(lines), s);
}

std::optional<ReceiptData> ReceiptService::GenerateStationTicket(const Order& order,
                                                                 std::string_view station,
                                                                 const ItemIDSet* filter) const {
  std::vector<const OrderItem*> items;
  for (const auto& item : order.items) {
    // Only new or sent lines go to a station. The optional filter narrows them further by id.
    if (item.status != item_status::kSent && item.status != item_status::kNew) continue;
    if (filter && !filter->contains(item.id)) continue;
    items.push_back(&item);
  }
  // Nothing to prepare gives no ticket at all, before settings or the clock are read.
  if (items.empty()) return std::nullopt;

  const ReceiptSettings s = GetSettings();
  const std::tm now = localTime(clock_->now());
  std::vector<std::string> lines;
  lines.push_back(center(stationHeading(station)));
  lines.push_back(rule('='));
  appendPaketHeading(lines, order, false);
  lines.push_back(fmt::format("Sipariş : {}", order.orderNumber));
  if (order.table) lines.push_back(fmt::format("Masa    : {}", order.table->name));
  lines.push_back(fmt::format("Saat    : {}", ticketTime(now)));
  lines.push_back(rule('-'));
  for (const auto* item : items) {
    // Ticket lines are not cut to kMaxReceiptNameLength, so a long name can run past the width.
    lines.push_back(fmt::format("{}x {}", item->quantity, item->name));
    appendTicketOptions(lines, *item);
    if (!item->note.empty()) lines.push_back(fmt::format("   NOT: {}", item->note));
  }
  lines.push_back(rule('='));
  lines.emplace_back();
  return finish(std::move(lines), s);
}

std::optional<ReceiptData> ReceiptService::GenerateKitchenTicket(const Order& order) const {
  return GenerateStationTicket(order, "kitchen", nullptr);
}

std::optional<ReceiptData> ReceiptService::GenerateCancelTicket(const Order& order,
                                                                std::string_view itemId) const {
  // A single id is wrapped in a set and goes through the same path as several lines.
  return GenerateCancelTicketForLines(order, ItemIDSet{std::string(itemId)});
}

std::optional<ReceiptData> ReceiptService::GenerateCancelTicketForLines(const Order& order,
                                                                        const ItemIDSet& itemIds) const {
  std::vector<const OrderItem*> voided;
  for (const auto& item : order.items) {
    // Lines are matched by id whatever their status and keep their order in the order.
    if (itemIds.contains(item.id)) voided.push_back(&item);
  }
  if (voided.empty()) return std::nullopt;

  const ReceiptSettings s = GetSettings();
  const std::tm now = localTime(clock_->now());
  std::vector<std::string> lines;
  lines.push_back(center("!!! İPTAL !!!"));
  lines.push_back(rule('!'));
  lines.push_back(fmt::format("Sipariş : {}", order.orderNumber));
  if (order.table) lines.push_back(fmt::format("Masa    : {}", order.table->name));
  lines.push_back(fmt::format("Saat    : {}", ticketTime(now)));
  lines.push_back(rule('-'));
  for (const OrderItem* it : voided) {
    lines.push_back(fmt::format("İPTAL: {}x {}", it->quantity, it->name));
    appendTicketOptions(lines, *it);
    if (!it->note.empty()) lines.push_back(fmt::format("  NOT: {}", it->note));
  }
  lines.push_back(rule('!'));
  lines.push_back(center("!!! İPTAL !!!"));
  lines.emplace_back();
  return finish(std::move(lines), s);
}

// --- JSON -------------------------------------------------------------------

namespace {
// Standard base64 with '=' padding, used for the raw_bytes field.
std::string base64(const std::vector<uint8_t>& in) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  size_t i = 0;
  // Encodes whole groups of three bytes. The one or two bytes left over are padded below; for
  // example, 4 bytes give 4 characters, then 2 more plus "==", 8 in all.
  for (; i + 2 < in.size(); i += 3) {
    uint32_t v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (i + 1 == in.size()) {
    uint32_t v = in[i] << 16;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == in.size()) {
    uint32_t v = (in[i] << 16) | (in[i + 1] << 8);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}
}  // namespace

nlohmann::ordered_json toJSON(const ReceiptData& data) {
  nlohmann::ordered_json j;
  j["lines"] = nlohmann::ordered_json::array();
  // Marks are stripped from the lines. raw_bytes is left out when there are no bytes.
  for (const auto& l : data.lines) j["lines"].push_back(withoutMark(l));
  if (!data.rawBytes.empty()) j["raw_bytes"] = base64(data.rawBytes);
  return j;
}

nlohmann::ordered_json toPreviewJSON(const ReceiptData& data) {
  std::string text;
  nlohmann::ordered_json shown = nlohmann::ordered_json::array();
  // Lines are joined with '\n' and no trailing newline; the same stripped lines are also returned
  // as an array.
  for (size_t i = 0; i < data.lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += withoutMark(data.lines[i]);
    shown.push_back(withoutMark(data.lines[i]));
  }
  nlohmann::ordered_json j;
  j["text"] = std::move(text);
  j["lines"] = std::move(shown);
  return j;
}

nlohmann::ordered_json toJSON(const EndOfDaySummary& s) {
  nlohmann::ordered_json j;
  j["date"] = s.date;
  j["gross_sales"] = s.grossSales;
  j["order_count"] = s.orderCount;
  j["cash_total"] = s.cashTotal;
  j["card_total"] = s.cardTotal;
  j["other_total"] = s.otherTotal;
  j["by_type"] = nlohmann::ordered_json::array();
  for (const auto& t : s.byType) {
    j["by_type"].push_back({{"payment_type", t.paymentType}, {"kind", t.kind}, {"count", t.count}, {"total", t.total}});
  }
  j["tax_total"] = s.taxTotal;
  j["taxes"] = nlohmann::ordered_json::array();
  for (const auto& t : s.taxes) j["taxes"].push_back({{"rate", t.rate}, {"amount", t.amount}});
  j["cancel_count"] = s.cancelCount;
  j["cancel_value"] = s.cancelValue;
  j["discount_total"] = s.discountTotal;
  j["complimentary_total"] = s.complimentaryTotal;
  j["tip_total"] = s.tipTotal;
  j["tip_cash"] = s.tipCash;
  j["tip_card"] = s.tipCard;
  // The same figure as tip_card, matching the slip's line for tips paid out of the drawer.
  j["tip_paid_out"] = s.tipCard;
  j["refund_total"] = s.refundTotal;
  j["top_products"] = nlohmann::ordered_json::array();
  for (const auto& p : s.topProducts) {
    j["top_products"].push_back({{"name", p.name}, {"quantity", p.quantity}, {"revenue", p.revenue}});
  }
  return j;
}

ReceiptData ReceiptService::GenerateEndOfDay(const EndOfDaySummary& d) const {
  const ReceiptSettings s = GetSettings();
  std::vector<std::string> lines;
  appendHeader(lines, s);
  lines.push_back(rule('='));
  lines.push_back(center("GÜN SONU RAPORU"));
  lines.push_back(rule('='));
  // The day as the restaurant counts it, then when the slip was printed.
  std::string day = d.date;
  // A 10-character date is read as year-month-day by position and reordered to day.month.year. A
  // date of any other length prints as stored.
  if (day.size() == 10) day = fmt::format("{}.{}.{}", day.substr(8, 2), day.substr(5, 2), day.substr(0, 4));
  lines.push_back(fmt::format("Gün     : {}", day));
  lines.push_back(fmt::format("Basım   : {}", receiptDate(localTime(clock_->now()))));
  lines.push_back(rule('-'));
  lines.push_back(leftRight("Brüt Satış", money(d.grossSales)));
  lines.push_back(leftRight("Sipariş Sayısı", std::to_string(d.orderCount)));
  // The average uses integer division and is skipped when there are no orders; for example, 10000
  // over 3 orders prints 3333.
  if (d.orderCount > 0) lines.push_back(leftRight("Ortalama Sipariş", money(d.grossSales / d.orderCount)));
  lines.push_back(rule('-'));
  lines.push_back("KDV");
  for (const auto& t : d.taxes) lines.push_back(leftRight(fmt::format("  KDV %{}", t.rate), money(t.amount)));
  lines.push_back(leftRight("  KDV Toplam", money(d.taxTotal)));
  lines.push_back(rule('-'));
  lines.push_back("Ödemeler");
  lines.push_back(leftRight("  Nakit", money(d.cashTotal)));
  lines.push_back(leftRight("  Kredi Kartı", money(d.cardTotal)));
  lines.push_back(leftRight("  Diğer", money(d.otherTotal)));
  for (const auto& t : d.byType) {
    // Only payment types of the other kind are itemised under Diğer. Each name is cut to fit after
    // a 4-space indent and before the amount and one space.
    if (t.kind != payment_method::kOther) continue;
    const std::string amount = money(t.total);
    const size_t room = kWidth - 4 - utf8::length(amount) - 1;
    lines.push_back(leftRight("    " + (utf8::length(t.paymentType) > room ? utf8::prefix(t.paymentType, room)
                                                                           : t.paymentType),
                              amount));
  }
  // The payments total is the sum of the three methods above, not a separate stored figure.
  lines.push_back(leftRight("  Toplam", money(d.cashTotal + d.cardTotal + d.otherTotal)));
  lines.push_back(rule('-'));
  // Given away and tips: none of them is in the sales above.
  lines.push_back(leftRight("İndirimler", money(d.discountTotal)));
  lines.push_back(leftRight("İkram Tutarı", money(d.complimentaryTotal)));
  lines.push_back(leftRight("Bahşiş Toplam", money(d.tipTotal)));
  lines.push_back(leftRight("  Nakit Bahşiş", money(d.tipCash)));
  lines.push_back(leftRight("  Kart Bahşiş", money(d.tipCard)));
  // A card tip reaches the waiter as cash from the drawer.
  lines.push_back(leftRight("  Kasadan ödenen bahşiş", money(d.tipCard)));
  lines.push_back(rule('-'));
  lines.push_back(leftRight("İptaller", fmt::format("{} adet", d.cancelCount)));
  lines.push_back(leftRight("İptal Tutarı", money(d.cancelValue)));
  // Refunds print only when non-zero, with a leading minus sign.
  if (d.refundTotal != 0) lines.push_back(leftRight("İadeler", "-" + money(d.refundTotal)));
  if (!d.topProducts.empty()) {
    lines.push_back(rule('-'));
    lines.push_back("En Çok Satanlar");
    for (const auto& p : d.topProducts) {
      // "  3x Adana Kebap" on the left, the revenue on the right, the name
      // cut so both always fit the line.
      std::string qty = fmt::format("  {}x ", p.quantity);
      const std::string amount = money(p.revenue);
      // For example, qty "  3x " (5 columns) with a 10-column amount leaves kWidth − 16 columns
      // for the name.
      const size_t room = kWidth - utf8::length(qty) - utf8::length(amount) - 1;
      std::string name = utf8::length(p.name) > room ? utf8::prefix(p.name, room) : p.name;
      lines.push_back(leftRight(qty + name, amount));
    }
  }
  lines.push_back(rule('='));
  lines.emplace_back();
  return finish(std::move(lines), s);
}

ReceiptData ReceiptService::GenerateRefundSlip(const Order& order, const Refund& refund) const {
  const ReceiptSettings s = GetSettings();
  std::vector<std::string> lines;
  appendHeader(lines, s);
  lines.push_back(rule('='));
  lines.push_back(largeLine("İADE"));
  lines.push_back(rule('='));
  lines.push_back(fmt::format("Fiş No  : {}", order.orderNumber));
  if (order.table) lines.push_back(fmt::format("Masa    : {}", order.table->name));
  if (order.customerName && !order.customerName->empty()) lines.push_back("Müşteri : " + *order.customerName);
  // A refund with no stored time is dated with the current clock.
  lines.push_back(fmt::format("Tarih   : {}", receiptDate(localTime(refund.createdAt.isZero() ? clock_->now()
                                                                                              : refund.createdAt))));
  lines.push_back(rule('-'));
  std::map<int64_t, int64_t> taxByRate;
  for (const auto& i : refund.items) {
    const std::string name = utf8::length(i.name) > kMaxReceiptNameLength ? utf8::prefix(i.name, kMaxReceiptNameLength)
                                                                          : i.name;
    // With tax excluded, the line's tax is added to show the gross; for example, 1000 + 100 tax
    // prints 1100.
    const int64_t gross = i.amount + (s.priceIncludesTax ? 0 : i.taxTotal);
    lines.push_back(leftRight(i.quantity > 0 ? fmt::format("{}x {}", i.quantity, name) : name, money(gross)));
    // Per-rate rows are summed here, while the total line below prints refund.taxTotal as stored,
    // not this sum.
    if (i.taxRate > 0) taxByRate[i.taxRate] += i.taxTotal;
  }
  lines.push_back(rule('-'));
  for (const auto& [rate, amount] : taxByRate) lines.push_back(leftRight(fmt::format("KDV %{}", rate), money(amount)));
  lines.push_back(leftRight("KDV Toplam", money(refund.taxTotal)));
  lines.push_back(rule('='));
  lines.push_back(leftRight("İADE TOPLAMI", money(refund.amount)));
  // Any method other than card prints as cash.
  lines.push_back(leftRight("Yöntem", refund.method == payment_method::kCard ? "Kredi Kartı" : "Nakit"));
  if (!refund.reason.empty()) {
    // A long reason wraps over several centred lines.
    for (auto& l : wrapCenter("Neden: " + refund.reason)) lines.push_back(std::move(l));
  }
  lines.emplace_back();
  appendFooter(lines, s);
  return finish(std::move(lines), s);
}

}  // namespace brivex
