// Paket orders and refunds on paper: "PAKET" / "ADRESE TESLİM" and the
// customer's name at double size on tickets and receipts (ESC/POS and
// raster alike), the receipt's phone and address, and the İADE slip.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/clock.hpp"
#include "core/money.hpp"
#include "printing/escpos_encoder.hpp"
#include "printing/printing_fixtures.hpp"
#include "printing/raster_printer.hpp"
#include "printing/receipt_service.hpp"

namespace brivex {
namespace {

using testing::fixedNow;
using testing::item;
using testing::order;

// Puts a newline after every line, so failure messages show the whole document and substring
// searches run over all of it.
std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// True when needle appears as one contiguous run inside hay; this is how the tests look for
// printer command sequences in rawBytes.
bool hasBytes(const std::vector<uint8_t>& hay, const std::vector<uint8_t>& needle) {
  return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

// Shares one ReceiptService built with default settings, a FixedClock at fixedNow(), and a
// TaxSetting the fixture keeps a handle to.
class PaketDocuments : public ::testing::Test {
 protected:
  // Builds the same two-line order for every case and sets only orderType and the customer's name,
  // phone and address. With the "Adres   : " label in front, the address is longer than one
  // 42-column line.
  Order paket(const std::string& type) {
    Order o = order({item("a", "Adana Kebap", 2, 15000, 10, "sent"), item("b", "Ayran", 1, 2500, 8, "sent")}, false);
    o.orderType = type;
    o.customerName = "Ayşe Yılmaz";
    o.customerPhone = "05321112233";
    o.customerAddress = "Çiçek Sokak No 5 Daire 3, Moda Mahallesi, Kadıköy İstanbul";
    return o;
  }
  std::shared_ptr<TaxSetting> tax_ = std::make_shared<TaxSetting>();
  ReceiptService svc_{ReceiptSettings{}, std::make_shared<FixedClock>(fixedNow()), tax_};
};

// For both takeaway and delivery, the kitchen ticket and the receipt must each carry a large
// heading line followed directly by a large line with the customer's name.
TEST_F(PaketDocuments, TicketsAndReceiptsSayWhatKindAndForWhomAtDoubleSize) {
  struct Case {
    std::string type, heading;
  } cases[] = {{"takeaway", "PAKET"}, {"delivery", "ADRESE TESLİM"}};
  for (const auto& c : cases) {
    const Order o = paket(c.type);
    auto ticket = svc_.GenerateStationTicket(o, "kitchen", nullptr);
    ASSERT_TRUE(ticket.has_value()) << c.type;
    const auto receipt = svc_.GenerateReceipt(o, {}, 0);
    for (const ReceiptData* doc : std::vector<const ReceiptData*>{&*ticket, &receipt}) {
      // The first marked line is taken as the heading, so the name check depends on the name line
      // coming right after it.
      auto large = std::find_if(doc->lines.begin(), doc->lines.end(), isLargeLine);
      ASSERT_NE(large, doc->lines.end()) << c.type << "\n" << joined(doc->lines);
      EXPECT_NE(large->find(c.heading), std::string::npos) << *large;
      EXPECT_TRUE(isLargeLine(*(large + 1)));
      EXPECT_NE((large + 1)->find("Ayşe Yılmaz"), std::string::npos);
      // The printer is told: double size on, the heading, back to normal.
      std::vector<uint8_t> on = {0x1D, 0x21, 0x11};
      EXPECT_TRUE(hasBytes(doc->rawBytes, on)) << c.type;
      EXPECT_TRUE(hasBytes(doc->rawBytes, {0x0A, 0x1D, 0x21, 0x00})) << c.type;
      EXPECT_FALSE(hasBytes(doc->rawBytes, {0x0E})) << "the mark itself never prints";
    }
    const std::string text = joined(receipt.lines);
    EXPECT_NE(text.find("Tel     : 05321112233"), std::string::npos) << text;
    EXPECT_NE(text.find("Adres   : Çiçek Sokak"), std::string::npos) << text;
    EXPECT_NE(text.find("Kadıköy İstanbul"), std::string::npos) << "the address is wrapped, not cut\n" << text;
    // Only the receipt shows the phone and address; the station ticket built for the kitchen must
    // not show them.
    EXPECT_EQ(joined(ticket->lines).find("05321112233"), std::string::npos) << "the kitchen needs no phone";
    // The screen's preview shows the text without the mark.
    auto preview = toPreviewJSON(receipt);
    EXPECT_EQ(preview["text"].get<std::string>().find('\x0e'), std::string::npos);
  }
  // A table order has none of it.
  Order table = order({item("a", "Adana Kebap", 1, 15000, 10, "sent")});
  auto plain = svc_.GenerateReceipt(table, {}, 0);
  // A table order built with the fixture's default arguments has no large lines anywhere on its
  // receipt.
  EXPECT_TRUE(std::none_of(plain.lines.begin(), plain.lines.end(), isLargeLine));
}

// Renders the same word once plain and once with kLargeLineMark in front, then compares the image
// heights and how far the ink reaches.
TEST(RasterLargeLines, ALargeLineTakesTwoLinesOfPaperAtTwiceTheSize) {
  auto normal = renderRasterImage({"PAKET"}, 2, true);
  auto large = renderRasterImage({std::string(1, kLargeLineMark) + "PAKET"}, 2, true);
  ASSERT_TRUE(normal && large);
  // Subtracting the same 160 from both heights leaves the part that grows with the text. The
  // marked line must take exactly twice the plain one's share.
  EXPECT_EQ(large->height - 160, 2 * (normal->height - 160));
  // Ink reaches further right: five letters at twice the cell width.
  auto rightmostInk = [](const RasterImage& img) {
    int best = -1;
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < kRasterWidth; ++x)
        if (img.bgra[(static_cast<size_t>(y) * kRasterWidth + x) * 4] < 128) best = std::max(best, x);
    return best;
  };
  // Five letters at double cell width must reach more than two and a half cells past the plain
  // word, and must stay within ten cells.
  EXPECT_GT(rightmostInk(*large), rightmostInk(*normal) + 5 * kRasterCellWidth / 2);
  EXPECT_LE(rightmostInk(*large), 5 * 2 * kRasterCellWidth);
}

// Each part of the slip is checked as a leftRight row. The tax figures come from the same lineTax
// calls the items carry, so no rounded result is written into the test by hand.
TEST_F(PaketDocuments, RefundSlipListsTheLinesKdvAndTotalGivenBack) {
  Order o = order({item("a", "Adana Kebap", 2, 15000, 10, "paid"), item("b", "Ayran", 3, 2500, 8, "paid")});
  Refund r;
  r.method = "card";
  r.reason = "yemek soğuk geldi";
  r.createdAt = fixedNow();
  // Adana Kebap is returned once at 15000. Ayran is returned with quantity 0 and an amount of
  // 1000, and the slip shows it without a count, as "Ayran" at 10.00 TL. The 16000 total prints as
  // 160.00 TL.
  r.items = {RefundItem{"1", "", "a", "Adana Kebap", 1, 15000, 10, lineTax(15000, 10, true)},
             RefundItem{"2", "", "b", "Ayran", 0, 1000, 8, lineTax(1000, 8, true)}};
  r.amount = 16000;
  r.taxTotal = r.items[0].taxTotal + r.items[1].taxTotal;
  const auto slip = svc_.GenerateRefundSlip(o, r);
  const std::string text = joined(slip.lines);
  EXPECT_TRUE(std::any_of(slip.lines.begin(), slip.lines.end(),
                          [](const std::string& l) { return isLargeLine(l) && l.find("İADE") != std::string::npos; }))
      << text;
  EXPECT_NE(text.find("İADE"), std::string::npos) << text;
  EXPECT_NE(text.find(ReceiptService::leftRight("1x Adana Kebap", "150.00 TL")), std::string::npos) << text;
  EXPECT_NE(text.find(ReceiptService::leftRight("Ayran", "10.00 TL")), std::string::npos) << text;
  EXPECT_NE(text.find(ReceiptService::leftRight("KDV %10", formatLira(r.items[0].taxTotal) + " TL")),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(ReceiptService::leftRight("KDV Toplam", formatLira(r.taxTotal) + " TL")), std::string::npos)
      << text;
  EXPECT_NE(text.find(ReceiptService::leftRight("İADE TOPLAMI", "160.00 TL")), std::string::npos) << text;
  // The method "card" must be printed under its Turkish name.
  EXPECT_NE(text.find(ReceiptService::leftRight("Yöntem", "Kredi Kartı")), std::string::npos) << text;
  EXPECT_NE(text.find("yemek soğuk geldi"), std::string::npos) << text;
}

}  // namespace
}  // namespace brivex
