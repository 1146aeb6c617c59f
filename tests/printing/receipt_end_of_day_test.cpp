// The end-of-day slip: every figure on its own line, nothing wider than the
// paper, long product names cut so their amounts stay visible.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/utf8.hpp"
#include "printing/receipt_service.hpp"

namespace brivex {
namespace {

std::string joined(const ReceiptData& d) {
  std::string out;
  for (const auto& l : d.lines) out += l + "\n";
  return out;
}

TEST(EndOfDaySlip, ShowsTheDaysFiguresWithinThePaperWidth) {
  ReceiptSettings settings;
  settings.businessName = "Deniz Lokantası";
  settings.charMode = "utf8v3";
  ReceiptService receipt(settings);
  EndOfDaySummary s;
  s.date = "2026-12-15";
  s.grossSales = 1234550;
  s.orderCount = 41;
  s.cashTotal = 734550;
  s.cardTotal = 480000;
  s.otherTotal = 20000;
  s.taxTotal = 112233;
  s.taxes = {{1, 2233}, {10, 110000}};
  s.cancelCount = 3;
  s.cancelValue = 45000;
  s.topProducts = {{"Adana Kebap", 38, 684000},
                   {"Fıstıklı Künefe (Antep Fıstığı, Kaymaklı, Büyük Porsiyon)", 12, 1140000}};
  const ReceiptData d = receipt.GenerateEndOfDay(s);
  const std::string text = joined(d);
  for (const auto& line : d.lines) {
    EXPECT_LE(utf8::length(line), ReceiptService::kLineWidth) << line;
  }
  for (const char* expected :
       {"Deniz Lokantası", "GÜN SONU RAPORU", "Gün     : 15.12.2026", "12345.50 TL", "Sipariş Sayısı", "41",
        "KDV %1", "22.33 TL", "KDV %10", "1100.00 TL", "KDV Toplam", "Nakit", "7345.50 TL", "Kredi Kartı",
        "4800.00 TL", "Diğer", "200.00 TL", "3 adet", "450.00 TL", "38x Adana Kebap", "12x Fıstıklı Künefe"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  }
  // the long name is cut, its amount is whole at the end of the line
  auto kunefe = std::find_if(d.lines.begin(), d.lines.end(), [](const std::string& l) { return l.find("Künefe") != std::string::npos; });
  ASSERT_NE(kunefe, d.lines.end());
  EXPECT_TRUE(kunefe->ends_with("11400.00 TL")) << *kunefe;
  EXPECT_EQ(kunefe->find("Büyük Porsiyon"), std::string::npos) << *kunefe;
  EXPECT_FALSE(d.rawBytes.empty());
}

// "Diğer" on the slip is broken down into the meal cards and transfers it is
// made of, right under it; cash and card types are not repeated.
TEST(EndOfDaySlip, OtherTakingsAreListedByType) {
  ReceiptService receipt;
  EndOfDaySummary s;
  s.date = "2026-12-15";
  s.cashTotal = 50000;
  s.otherTotal = 32000;
  s.byType = {{"Nakit", "cash", 4, 50000},
              {"Multinet", "other", 3, 25000},
              {"Ticket Restaurant Yemek Kartı (Edenred) Kurumsal", "other", 1, 7000}};
  const ReceiptData d = receipt.GenerateEndOfDay(s);
  auto at = [&](std::string_view start) {
    return std::find_if(d.lines.begin(), d.lines.end(), [&](const std::string& l) { return l.starts_with(start); });
  };
  auto other = at("  Diğer");
  ASSERT_NE(other, d.lines.end());
  ASSERT_LT(other + 2, d.lines.end());
  EXPECT_EQ(*(other + 1), ReceiptService::leftRight("    Multinet", "250.00 TL"));
  EXPECT_TRUE((other + 2)->starts_with("    Ticket Restaurant")) << *(other + 2);
  EXPECT_TRUE((other + 2)->ends_with(" 70.00 TL")) << *(other + 2);
  EXPECT_LE(utf8::length(*(other + 2)), ReceiptService::kLineWidth) << *(other + 2);
  EXPECT_TRUE((other + 3)->starts_with("  Toplam")) << *(other + 3);
  EXPECT_EQ(at("    Nakit"), d.lines.end());
  EXPECT_EQ(toJSON(s)["by_type"][1]["payment_type"], "Multinet");
}

TEST(EndOfDaySlip, ADayWithoutSalesPrintsZerosAndNoBestSellers) {
  ReceiptService receipt;
  EndOfDaySummary s;
  s.date = "2001-01-01";
  const std::string text = joined(receipt.GenerateEndOfDay(s));
  EXPECT_NE(text.find("01.01.2001"), std::string::npos);
  EXPECT_NE(text.find("0.00 TL"), std::string::npos);
  EXPECT_EQ(text.find("Ortalama Sipariş"), std::string::npos);  // no division by zero orders
  EXPECT_EQ(text.find("En Çok Satanlar"), std::string::npos);
}

}  // namespace
}  // namespace brivex
