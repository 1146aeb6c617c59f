/*
 * Checks the exact lines of each document ReceiptService builds: the full and partial receipts,
 * the station, kitchen and cancel tickets, the tax breakdown and the JSON form. The fixture sets
 * business info, a clock fixed at fixedNow and a TaxSetting shared with the service, so a test
 * flips whether prices include tax with tax_->set and the next document follows it. Expectations
 * are written with row and pad so every gap is counted: rows are 42 code points wide, like the
 * separator lines.
 */
#include <gtest/gtest.h>

#include "core/clock.hpp"

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

#include "core/timestamp.hpp"
#include "core/utf8.hpp"
#include "printing/escpos_encoder.hpp"
#include "printing/printing_fixtures.hpp"
#include "printing/receipt_service.hpp"

namespace brivex {
namespace {

using testing::fixedNow;
using testing::item;
using testing::order;
using testing::payment;

const std::string kEq(42, '=');
const std::string kDash(42, '-');
const std::string kBang(42, '!');

// left + n blanks + right, with n written out in each expectation.
std::string row(std::string_view left, size_t gap, std::string_view right) {
  // For example row("Ürün", 33, "Tutar") is 4 + 33 + 5 = 42 code points.
  return std::string(left) + std::string(gap, ' ') + std::string(right);
}
// Centered lines use half the spare width, rounded down: "Lezzet Durağı" has 13 code points, (42 −
// 13) / 2 = 14.
std::string pad(size_t n, std::string_view text) { return std::string(n, ' ') + std::string(text); }

// The first line that starts with the label, or "" when none does.
std::string lineStarting(const std::vector<std::string>& lines, std::string_view label) {
  for (const auto& l : lines) {
    if (l.starts_with(label)) return l;
  }
  return "";
}

class ReceiptDocuments : public ::testing::Test {
 protected:
  ReceiptDocuments() {
    svc_.SetBusinessInfo("Lezzet Durağı", "0212 555 00 00", "Bağdat Cad. No:12 Kadıköy", "Afiyet olsun!");
  }

  // One line per status: a is sent, b new, c cancelled and d paid; the discount of 1000 prints as
  // -10.00 TL.
  Order fullOrder() {
    Order o = order({
        item("a", "Adana Kebap", 2, 15000, 10, "sent", "acısız"),
        item("b", "Ayran", 1, 2500, 8, "new"),
        item("c", "Künefe", 1, 9000, 10, "cancelled"),
        item("d", "Çay", 3, 1000, 20, "paid"),
    });
    o.discountTotal = 1000;
    return o;
  }

  std::shared_ptr<TaxSetting> tax_ = std::make_shared<TaxSetting>();
  ReceiptService svc_{ReceiptSettings{}, std::make_shared<FixedClock>(fixedNow()), tax_};
};

TEST_F(ReceiptDocuments, CustomerReceiptHasEveryLineInOrder) {
  // Only the sent and new lines are billed: 30000 + 2500 = 32500, less 1000 discount gives 31500;
  // payments of 200.00 and 120.00 are listed, and the third argument 500 prints as the change,
  // 5.00 TL.
  auto doc = svc_.GenerateReceipt(fullOrder(), {payment("cash", 20000), payment("card", 12000)}, 500);
  // The tax rows agree with tax = gross − net, net rounded down: Ayran 2500 at 8% has net 2314.81
  // → 2314, tax 186; Adana 30000 at 10% has net 27272.72 → 27272, tax 2728.
  std::vector<std::string> want = {
      pad(14, "Lezzet Durağı"),
      pad(11, "Tel: 0212 555 00 00"),
      pad(8, "Bağdat Cad. No:12 Kadıköy"),
      kEq,
      "",
      "Fiş No  : 20250115-0007",
      "Masa    : Bahçe 4",
      "Tarih   : 15.01.2025 14:30",
      "",
      kDash,
      row("Ürün", 33, "Tutar"),
      kDash,
      row("Adana Kebap", 22, "300.00 TL"),
      "  2x150.00 TL",
      row("Ayran", 29, "25.00 TL"),
      kDash,
      row("Toplam", 27, "325.00 TL"),
      row("İndirim", 26, "-10.00 TL"),
      kDash,
      row("KDV %8", 29, "1.86 TL"),
      row("KDV %10", 27, "27.28 TL"),
      row("KDV Toplam", 24, "29.14 TL"),
      kEq,
      row("TOPLAM", 27, "315.00 TL"),
      "",
      kDash,
      row("Nakit", 28, "200.00 TL"),
      row("Kredi Kartı", 22, "120.00 TL"),
      row("Para Üstü", 26, "5.00 TL"),
      "",
      kEq,
      pad(14, "Afiyet olsun!"),
      "",
  };
  EXPECT_EQ(doc.lines, want);
  // The bytes are these lines encoded in gdi mode with code page 35, the encoding default settings
  // lead to.
  EXPECT_EQ(doc.rawBytes, encodeESCPOS(want, "gdi", 35));
}

TEST_F(ReceiptDocuments, BareReceiptWithoutBusinessTableOrPayments) {
  // This service gets no business info and no TaxSetting, and the order has no table, so the
  // header and the Masa line are missing.
  ReceiptService bare{ReceiptSettings{}, std::make_shared<FixedClock>(fixedNow())};
  auto doc = bare.GenerateReceipt(order({item("a", "Su", 1, 1000, 0)}, false), {}, 700);
  std::vector<std::string> want = {
      kEq, "", "Fiş No  : 20250115-0007", "Tarih   : 15.01.2025 14:30", "", kDash,
      row("Ürün", 33, "Tutar"), kDash, row("Su", 32, "10.00 TL"), kDash,
      row("Toplam", 28, "10.00 TL"), kEq, row("TOPLAM", 28, "10.00 TL"),
      // No payments: rows 22 and 26 meet, and the change is not shown.
      "", "", kEq, "",
  };
  EXPECT_EQ(doc.lines, want);
}

TEST_F(ReceiptDocuments, TotalsFollowPriceIncludesTax) {
  struct Case {
    bool included;
    std::vector<std::string> want;
  } cases[] = {
      {true,
       {row("Toplam", 27, "100.00 TL"), row("KDV %10", 28, "9.10 TL"),
        row("KDV Toplam", 25, "9.10 TL"), row("TOPLAM", 27, "100.00 TL")}},
      {false,
       {row("Ara Toplam", 23, "100.00 TL"), row("KDV %10", 27, "10.00 TL"),
        row("KDV Toplam", 24, "10.00 TL"), row("TOPLAM", 27, "110.00 TL")}},
  };
  for (const auto& c : cases) {
    // tax_ is the very object svc_ holds, so set() changes the next document without rebuilding
    // the service.
    tax_->set(c.included);
    // Included: 10000 at 10% holds 910 of tax inside the 100.00; added: 1000 goes on top, giving
    // 110.00.
    auto doc = svc_.GenerateReceipt(order({item("a", "Mantı", 1, 10000, 10)}), {}, 0);
    std::vector<std::string> got = {
        lineStarting(doc.lines, c.included ? "Toplam" : "Ara Toplam"),
        lineStarting(doc.lines, "KDV %10"), lineStarting(doc.lines, "KDV Toplam"),
        lineStarting(doc.lines, "TOPLAM")};
    EXPECT_EQ(got, c.want) << "included=" << c.included;
  }
}

TEST_F(ReceiptDocuments, TaxIsComputedPerItemThenSummed) {
  struct Case {
    const char* name;
    bool included;
    std::vector<OrderItem> items;
    std::vector<std::pair<int64_t, int64_t>> want;  // rate, kuruş
  } cases[] = {
      {"two 10.05 at 8% round per item", true,
       {item("a", "Lahmacun", 1, 1005, 8), item("b", "Lahmacun", 1, 1005, 8)}, {{8, 150}}},
      {"0.01 at 20% is all tax", true, {item("a", "Şeker", 1, 1, 20)}, {{20, 1}}},
      {"25.00 at 8% included", true, {item("a", "Pide", 1, 2500, 8)}, {{8, 186}}},
      {"25.00 at 8% added", false, {item("a", "Pide", 1, 2500, 8)}, {{8, 200}}},
      {"rates ascending, zero rate and closed lines skipped", true,
       {item("a", "Rakı", 1, 12000, 20), item("b", "Su", 1, 500, 0), item("c", "Çorba", 1, 5500, 10),
        item("d", "Kola", 1, 4000, 20, "cancelled"), item("e", "Tatlı", 1, 3000, 8, "paid")},
       {{10, 500}, {20, 2000}}},
      {"nothing taxable", true, {item("a", "Su", 1, 500, 0)}, {}},
  };
  // Rounding per item matters: each 10.05 at 8% gives 75, together 150, while the same rule on the
  // summed 20.10 gives 149.
  for (const auto& c : cases) {
    tax_->set(c.included);
    std::vector<std::pair<int64_t, int64_t>> got;
    // Entries come out one per rate, in ascending rate order; zero-rate, cancelled and paid lines
    // add nothing, and an order with nothing taxable yields an empty list.
    for (const auto& r : svc_.calcTaxBreakdownActive(order(c.items))) got.emplace_back(r.rate, r.amount);
    EXPECT_EQ(got, c.want) << c.name;
  }
}

TEST_F(ReceiptDocuments, EdgeTotalsAndNames) {
  // Discount above the total prints zero, never a negative grand total.
  Order discounted = order({item("a", "Çorba", 1, 5000, 0)});
  // The discount of 8000 exceeds the 5000 total, so the grand total stops at zero.
  discounted.discountTotal = 8000;
  auto doc = svc_.GenerateReceipt(discounted, {}, 0);
  EXPECT_EQ(lineStarting(doc.lines, "İndirim"), row("İndirim", 26, "-80.00 TL"));
  EXPECT_EQ(lineStarting(doc.lines, "TOPLAM"), row("TOPLAM", 29, "0.00 TL"));

  // Everything settled or cancelled: no item lines, zero totals, payments kept.
  doc = svc_.GenerateReceipt(order({item("a", "Çorba", 1, 5000, 10, "paid"),
                                    item("b", "Pilav", 1, 4000, 10, "cancelled")}),
                             {payment("other", 9000)}, 0);
  // Paid and cancelled lines add nothing, yet the payment is still listed, with the method "other"
  // printed as Diğer.
  EXPECT_EQ(lineStarting(doc.lines, "Toplam"), row("Toplam", 29, "0.00 TL"));
  EXPECT_EQ(lineStarting(doc.lines, "TOPLAM"), row("TOPLAM", 29, "0.00 TL"));
  EXPECT_EQ(lineStarting(doc.lines, "Diğer"), row("Diğer", 29, "90.00 TL"));
  EXPECT_EQ(lineStarting(doc.lines, "Çorba"), "");
  EXPECT_EQ(lineStarting(doc.lines, "KDV"), "");

  // Names are cut to 24 code points on receipts, whole on tickets.
  const std::string name24 = "İçli Köfte Şiş Çöp Ğğüı";  // 23 code points
  ASSERT_EQ(utf8::length(name24 + "x"), 24u);
  const std::string name25 = name24 + "xy";
  // Both names come out as the same 24-point row, 24 + 11 + 7 = 42, so that row appears twice.
  doc = svc_.GenerateReceipt(order({item("a", name24 + "x", 1, 100, 0), item("b", name25, 1, 100, 0)}), {}, 0);
  EXPECT_EQ(lineStarting(doc.lines, name24), row(name24 + "x", 11, "1.00 TL"));
  EXPECT_EQ(std::count(doc.lines.begin(), doc.lines.end(), row(name24 + "x", 11, "1.00 TL")), 2);
  // Tickets keep the 25-point name whole.
  auto ticket = svc_.GenerateKitchenTicket(order({item("b", name25, 1, 100, 0)}));
  ASSERT_TRUE(ticket);
  EXPECT_EQ(lineStarting(ticket->lines, "1x"), "1x " + name25);

  // Quantity 1 has no unit-price line; a discount of 0 no discount line.
  doc = svc_.GenerateReceipt(order({item("a", "Ayran", 1, 2500, 0)}), {}, 0);
  EXPECT_EQ(lineStarting(doc.lines, "  1x"), "");
  EXPECT_EQ(lineStarting(doc.lines, "İndirim"), "");
}

TEST_F(ReceiptDocuments, PartialReceiptListsSelectedItemsWhateverTheirStatus) {
  // The selected lines a and d print although d is paid: 30000 + 3000 = 33000; the order's
  // discount and the KDV Toplam row are left out, and the change argument 2000 prints as 20.00 TL
  // under the 350.00 cash payment.
  auto doc = svc_.GeneratePartialReceipt(fullOrder(), {"a", "d"}, payment("cash", 35000), 2000);
  std::vector<std::string> want = {
      pad(14, "Lezzet Durağı"),
      pad(11, "Tel: 0212 555 00 00"),
      pad(8, "Bağdat Cad. No:12 Kadıköy"),
      kEq,
      pad(12, "** KISMİ ÖDEME **"),
      "",
      "Fiş No  : 20250115-0007",
      "Masa    : Bahçe 4",
      "Tarih   : 15.01.2025 14:30",
      "",
      kDash,
      row("Ürün", 33, "Tutar"),
      kDash,
      row("Adana Kebap", 22, "300.00 TL"),
      "  2x150.00 TL",
      row("Çay", 31, "30.00 TL"),
      "  3x10.00 TL",
      kDash,
      row("Toplam", 27, "330.00 TL"),
      row("KDV %10", 27, "27.28 TL"),
      row("KDV %20", 28, "5.00 TL"),
      kEq,
      row("ÖDENEN", 27, "330.00 TL"),
      "",
      row("Nakit", 28, "350.00 TL"),
      row("Para Üstü", 25, "20.00 TL"),
      "",
      kEq,
      pad(14, "Afiyet olsun!"),
      "",
  };
  EXPECT_EQ(doc.lines, want);

  // Prices without tax: "Toplam" stays the label, ÖDENEN adds the tax, and
  // without a payment neither payment line is printed.
  tax_->set(false);
  // Without tax included, 30000 at 10% adds 3000, so ÖDENEN is 330.00; the change of 500 is not
  // printed because no payment is given.
  doc = svc_.GeneratePartialReceipt(fullOrder(), {"a"}, std::nullopt, 500);
  EXPECT_EQ(lineStarting(doc.lines, "Toplam"), row("Toplam", 27, "300.00 TL"));
  EXPECT_EQ(lineStarting(doc.lines, "KDV %10"), row("KDV %10", 27, "30.00 TL"));
  EXPECT_EQ(lineStarting(doc.lines, "ÖDENEN"), row("ÖDENEN", 27, "330.00 TL"));
  EXPECT_EQ(lineStarting(doc.lines, "Para Üstü"), "");
  EXPECT_EQ(lineStarting(doc.lines, "Nakit"), "");
  EXPECT_EQ(lineStarting(doc.lines, "KDV Toplam"), "");
  EXPECT_EQ(lineStarting(doc.lines, "İndirim"), "");
}

TEST_F(ReceiptDocuments, StationTicketListsNewAndSentItems) {
  Order o = fullOrder();
  // The preparing line is left off, like the cancelled c and the paid d.
  o.items.push_back(item("e", "Lahmacun", 1, 6000, 10, "preparing"));
  auto ticket = svc_.GenerateKitchenTicket(o);
  ASSERT_TRUE(ticket);
  std::vector<std::string> want = {
      pad(14, "*** MUTFAK ***"), kEq, "Sipariş : 20250115-0007", "Masa    : Bahçe 4",
      "Saat    : 14:30", kDash, "2x Adana Kebap", "   NOT: acısız", "1x Ayran", kEq, "",
  };
  EXPECT_EQ(ticket->lines, want);

  ItemIDSet onlyAyran{"b"};
  ticket = svc_.GenerateStationTicket(o, "bar", &onlyAyran);
  ASSERT_TRUE(ticket);
  EXPECT_EQ(ticket->lines[0], pad(15, "*** BAR ***"));
  // Counts item lines: "1x Ayran" has its x at index 1, which holds for single-digit quantities
  // like these.
  EXPECT_EQ(std::count_if(ticket->lines.begin(), ticket->lines.end(),
                          [](const std::string& l) { return l.find('x') == 1; }),
            1);
  EXPECT_EQ(lineStarting(ticket->lines, "1x"), "1x Ayran");

  // Filtered to items no longer new or sent: no ticket at all.
  ItemIDSet prepared{"e", "c", "zzz"};
  EXPECT_FALSE(svc_.GenerateStationTicket(o, "kitchen", &prepared));
  EXPECT_FALSE(svc_.GenerateKitchenTicket(order({item("x", "Çay", 1, 1000, 0, "served")})));

  // No table: no "Masa" line.
  ticket = svc_.GenerateKitchenTicket(order({item("a", "Çay", 1, 1000, 0, "new")}, false));
  ASSERT_TRUE(ticket);
  EXPECT_EQ(lineStarting(ticket->lines, "Masa"), "");
  // Eight lines: heading, rule, Sipariş, Saat, dash, the item, rule and a blank.
  EXPECT_EQ(ticket->lines.size(), 8u);
}

// Only the exact name kitchen becomes MUTFAK, so Kitchen prints as KITCHEN; other names are
// upper-cased letter by letter with ı and i both becoming I, hence ISTASYON without a dotted İ.
TEST_F(ReceiptDocuments, StationHeadingUpperCasesOtherNamesWithoutTurkishRules) {
  struct Case {
    std::string station, heading;
  } cases[] = {
      {"kitchen", "*** MUTFAK ***"},   {"bar", "*** BAR ***"},
      {"dessert", "*** DESSERT ***"},  {"tatlı", "*** TATLI ***"},
      {"çay ocağı", "*** ÇAY OCAĞI ***"}, {"istasyon", "*** ISTASYON ***"},
      {"Kitchen", "*** KITCHEN ***"},
  };
  Order o = order({item("a", "Çay", 1, 1000, 0, "new")});
  for (const auto& c : cases) {
    auto ticket = svc_.GenerateStationTicket(o, c.station, nullptr);
    ASSERT_TRUE(ticket) << c.station;
    // center() pads as pad does: "*** BAR ***" has 11 code points, so 15 blanks.
    EXPECT_EQ(ReceiptService::center(c.heading), ticket->lines[0]) << c.station;
  }
}

TEST_F(ReceiptDocuments, CancelTicketHasTenLinesOrElevenWithNote) {
  Order o = fullOrder();
  // The cancel note is indented two spaces, where station tickets use three.
  auto withNote = svc_.GenerateCancelTicket(o, "a");
  ASSERT_TRUE(withNote);
  std::vector<std::string> want = {
      pad(14, "!!! İPTAL !!!"), kBang, "Sipariş : 20250115-0007", "Masa    : Bahçe 4",
      "Saat    : 14:30", kDash, "İPTAL: 2x Adana Kebap", "  NOT: acısız", kBang,
      pad(14, "!!! İPTAL !!!"), "",
  };
  EXPECT_EQ(withNote->lines, want);

  // Any status: "c" is already cancelled, "d" paid.
  auto plain = svc_.GenerateCancelTicket(o, "c");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->lines.size(), 10u);
  EXPECT_EQ(plain->lines[6], "İPTAL: 1x Künefe");
  EXPECT_TRUE(svc_.GenerateCancelTicket(o, "d"));

  // An id not in the order gives no ticket.
  EXPECT_FALSE(svc_.GenerateCancelTicket(o, "missing"));
  auto noTable = svc_.GenerateCancelTicket(order({item("a", "Çay", 1, 1000, 0)}, false), "a");
  ASSERT_TRUE(noTable);
  // Nine lines: the ten of a ticket without a note, less the Masa line.
  EXPECT_EQ(noTable->lines.size(), 9u);
  EXPECT_EQ(lineStarting(noTable->lines, "Masa"), "");
}

TEST_F(ReceiptDocuments, NoTableMeansNoMasaLineOnReceipts) {
  Order o = order({item("a", "Çay", 1, 1000, 0)}, false);
  EXPECT_EQ(lineStarting(svc_.GenerateReceipt(o, {}, 0).lines, "Masa"), "");
  EXPECT_EQ(lineStarting(svc_.GeneratePartialReceipt(o, {"a"}, std::nullopt, 0).lines, "Masa"), "");
}

TEST_F(ReceiptDocuments, BytesFollowTheModeAtGenerationTime) {
  Order o = order({item("a", "Şiş", 1, 1000, 0, "new")});
  for (std::string mode : {"utf8", "utf8v2", "utf8v3", "win1254", "gdi", "cp857"}) {
    svc_.SetCharMode(mode);
    // cp857 goes with code page 13 and every other mode with 35; the bytes must match an encoding
    // of the same lines in the mode set just before generation.
    svc_.SetCodePage(mode == "cp857" ? 13 : 35);
    auto ticket = svc_.GenerateKitchenTicket(o);
    ASSERT_TRUE(ticket);
    EXPECT_EQ(ticket->rawBytes, encodeESCPOS(ticket->lines, mode, mode == "cp857" ? 13 : 35)) << mode;
  }
}

TEST_F(ReceiptDocuments, JSONFormEncodesBytesAsBase64AndOmitsNone) {
  // Four bytes encode to eight base64 characters ending in two '=', three bytes to four characters
  // without padding, and two bytes to four with one '='.
  ReceiptData data{{"a", "Şiş"}, {0x1B, 0x40, 0xFF, 0x00}};
  EXPECT_EQ(toJSON(data).dump(), R"({"lines":["a","Şiş"],"raw_bytes":"G0D/AA=="})");
  data.rawBytes = {0x61, 0x62, 0x63};
  EXPECT_EQ(toJSON(data)["raw_bytes"], "YWJj");
  data.rawBytes = {0x61, 0x62};
  EXPECT_EQ(toJSON(data)["raw_bytes"], "YWI=");
  data.rawBytes.clear();
  // Empty rawBytes drops the raw_bytes key entirely.
  EXPECT_EQ(toJSON(data).dump(), R"({"lines":["a","Şiş"]})");
}

// A document is laid out from one copy of the settings: a concurrent change
// never gives a receipt with the header of one business and the footer of
// another, or bytes in another mode than its settings copy.
TEST_F(ReceiptDocuments, ConcurrentSettingChangesNeverMixInOneDocument) {
  svc_.SetBusinessInfo("AAAA", "", "", "footer-A");
  std::atomic<bool> stop{false};
  // The writer flips business info and character mode together in a tight loop until stop is set.
  std::thread writer([&] {
    for (int i = 0; !stop; ++i) {
      const bool a = i % 2 == 0;
      svc_.SetBusinessInfo(a ? "AAAA" : "BBBB", "", "", a ? "footer-A" : "footer-B");
      svc_.SetCharMode(a ? "utf8" : "win1254");
    }
  });
  Order o = order({item("a", "Çay", 1, 1000, 0)});
  int mixed = 0;
  for (int i = 0; i < 3000; ++i) {
    auto doc = svc_.GenerateReceipt(o, {}, 0);
    // The header decides which footer to expect; the footer is the second-to-last line because
    // these documents end with a blank line.
    const bool a = doc.lines.front().find("AAAA") != std::string::npos;
    if (doc.lines[doc.lines.size() - 2] != ReceiptService::center(a ? "footer-A" : "footer-B")) ++mixed;
  }
  stop = true;
  writer.join();
  EXPECT_EQ(mixed, 0);
}

}  // namespace
}  // namespace brivex
