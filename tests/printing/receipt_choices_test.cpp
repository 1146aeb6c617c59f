// Choices on paper: a station ticket lists a line's options under it,
// indented (a single choice as "Group: Option", extras as "+ Option"), the
// void ticket too, and the receipt shows only the priced ones with their
// difference. Both print paths start from these lines; the bytes carry them.
#include <gtest/gtest.h>

#include <algorithm>

#include "printing/receipt_service.hpp"

namespace brivex {
namespace {

// A steak with one zero-priced choice and a pide with three extras priced +2000, 0 and -1000;
// amounts are in hundredths, so 13000 prints as 130.00 TL, and the subtotal is 45000 + 26000 =
// 71000.
Order orderWithChoices() {
  Order o;
  o.id = "o1";
  o.orderNumber = "2501-0001";
  o.status = "open";
  OrderItem steak;
  steak.id = "i1";
  steak.name = "Dana Antrikot";
  steak.quantity = 1;
  steak.unitPrice = steak.totalPrice = 45000;
  steak.status = "new";
  steak.options = {{"x1", "i1", "op1", "g1", "Pişirme", "Az pişmiş", 0, 0, 1}};
  OrderItem pide;
  pide.id = "i2";
  pide.name = "Pide (Kıymalı)";
  pide.quantity = 2;
  pide.unitPrice = 13000;
  pide.totalPrice = 26000;
  pide.status = "new";
  pide.note = "acısız";
  pide.options = {{"x2", "i2", "op2", "g2", "Ekstralar", "Ekstra peynir", 2000, 0, 2},
                  {"x3", "i2", "op3", "g2", "Ekstralar", "Soğansız", 0, 1, 2},
                  {"x4", "i2", "op4", "g2", "Ekstralar", "Peynirsiz", -1000, 2, 2}};
  o.items = {steak, pide};
  o.subTotal = o.grandTotal = 71000;
  return o;
}

// Returns up to n lines from the first line equal to first, fewer when the list ends, and none
// when no line matches, so a missing heading makes the comparison fail instead of indexing past
// the end.
std::vector<std::string> between(const std::vector<std::string>& lines, const std::string& first, size_t n) {
  auto it = std::find(lines.begin(), lines.end(), first);
  if (it == lines.end()) return {};
  return std::vector<std::string>(it, std::min(lines.end(), it + static_cast<long>(n)));
}

TEST(ReceiptChoices, StationAndVoidTicketsListOptionsIndentedUnderTheirLine) {
  ReceiptSettings s;
  // In utf8 character mode the text goes into the bytes as UTF-8, which lets the test find the
  // option line in rawBytes.
  s.charMode = "utf8";
  ReceiptService receipts(s);
  const Order o = orderWithChoices();
  auto ticket = receipts.GenerateStationTicket(o, "kitchen", nullptr);
  ASSERT_TRUE(ticket.has_value());
  EXPECT_EQ(between(ticket->lines, "1x Dana Antrikot", 2),
            (std::vector<std::string>{"1x Dana Antrikot", "  Pişirme: Az pişmiş"}));
  // Options come before the note and are indented two spaces, against the note's three.
  EXPECT_EQ(between(ticket->lines, "2x Pide (Kıymalı)", 5),
            (std::vector<std::string>{"2x Pide (Kıymalı)", "  + Ekstra peynir", "  + Soğansız", "  + Peynirsiz",
                                      "   NOT: acısız"}));
  const std::string bytes(ticket->rawBytes.begin(), ticket->rawBytes.end());
  EXPECT_NE(bytes.find("  Pişirme: Az pişmiş"), std::string::npos);

  auto voided = receipts.GenerateCancelTicket(o, "i1");
  ASSERT_TRUE(voided.has_value());
  EXPECT_EQ(between(voided->lines, "İPTAL: 1x Dana Antrikot", 2),
            (std::vector<std::string>{"İPTAL: 1x Dana Antrikot", "  Pişirme: Az pişmiş"}));
}

TEST(ReceiptChoices, ReceiptShowsPricedOptionsWithTheirDifference) {
  ReceiptService receipts;
  const ReceiptData doc = receipts.GenerateReceipt(orderWithChoices(), {}, 0);
  // The pide row shows its stored total 26000 as 260.00 TL; priced option differences follow as
  // rows of their own instead of being added to it, and the zero-priced ones are left off.
  const auto pide = between(doc.lines, ReceiptService::leftRight("Pide (Kıymalı)", "260.00 TL"), 4);
  ASSERT_EQ(pide.size(), 4u);
  EXPECT_EQ(pide[1], "  2x130.00 TL");
  EXPECT_EQ(pide[2], ReceiptService::leftRight("  + Ekstra peynir", "+20.00 TL"));
  EXPECT_EQ(pide[3], ReceiptService::leftRight("  + Peynirsiz", "-10.00 TL"));
  for (const auto& l : doc.lines) {
    EXPECT_EQ(l.find("Soğansız"), std::string::npos) << l;  // free: the kitchen's, not the bill's
    EXPECT_EQ(l.find("Az pişmiş"), std::string::npos) << l;
  }
}

}  // namespace
}  // namespace brivex
