/*
 * Checks three text-layout helpers of ReceiptService against exact strings: center pads on the
 * left only, leftRight puts an amount flush against column 42, and wrapCenter breaks a long line
 * into centred pieces. Every width is counted in code points with utf8::length, so a Turkish
 * letter that takes two bytes counts as one column. repeat builds such multi-byte strings, where
 * the byte count and the width differ.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/utf8.hpp"
#include "printing/receipt_service.hpp"

namespace brivex {
namespace {

std::string blanks(size_t n) { return std::string(n, ' '); }
std::string repeat(std::string_view s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// Padding is (42 − length) / 2 rounded down, on the left only and never on the right. So 40
// letters get 1 blank, 41 or more get none, the 17-code-point heading gets 12, and an empty string
// gets 21.
TEST(ReceiptLayout, CenterPadsLeftOnlyByCodePoints) {
  struct Case {
    std::string text;
    std::string want;
  } cases[] = {
      {std::string(41, 'a'), std::string(41, 'a')},
      {std::string(40, 'a'), " " + std::string(40, 'a')},
      {std::string(43, 'a'), std::string(43, 'a')},
      {std::string(42, 'a'), std::string(42, 'a')},
      // 17 code points in 19 bytes: padding follows the code points.
      {"** KISMİ ÖDEME **", blanks(12) + "** KISMİ ÖDEME **"},
      {repeat("ş", 40), " " + repeat("ş", 40)},
      {"", blanks(21)},
  };
  for (const auto& c : cases) EXPECT_EQ(ReceiptService::center(c.text), c.want) << c.text;
}

// The gap is 42 minus both lengths, but at least one blank. A pair that fits ends exactly at
// column 42 (4 + 33 + 5), while a pair that is too wide still keeps one space: 30 + 1 + 13 gives
// 44 columns, past the paper.
TEST(ReceiptLayout, LeftRightEndsAtColumn42OrKeepsOneBlank) {
  struct Case {
    std::string left, right, want;
  } cases[] = {
      {"Ürün", "Tutar", "Ürün" + blanks(33) + "Tutar"},
      {"Kredi Kartı", "120.00 TL", "Kredi Kartı" + blanks(22) + "120.00 TL"},
      {std::string(30, 'x'), std::string(13, 'y'), std::string(30, 'x') + " " + std::string(13, 'y')},
      {std::string(29, 'x'), std::string(13, 'y'), std::string(29, 'x') + " " + std::string(13, 'y')},
      {std::string(27, 'x'), std::string(13, 'y'), std::string(27, 'x') + "  " + std::string(13, 'y')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReceiptService::leftRight(c.left, c.right), c.want) << c.left << "|" << c.right;
  }
  EXPECT_EQ(utf8::length(ReceiptService::leftRight(std::string(30, 'x'), std::string(13, 'y'))), 44u);
  EXPECT_EQ(utf8::length(ReceiptService::leftRight("Ürün", "Tutar")), 42u);
}

// Each piece takes up to 42 code points. If any of positions 22 to 41 holds a blank, it breaks
// after the last such blank and trims; otherwise it cuts hard at 42. Pieces are then centred like
// center, so the 8 leftover X get (42 − 8) / 2 = 17 blanks.
TEST(ReceiptLayout, WrapCenterBreaksAfterBlankInBackHalfElseHard) {
  // Blanks only in the first 20 positions: no blank in 22..41, hard cut.
  const std::string hard = "Cad No 5 Kat 2 D 3 " + std::string(31, 'X');
  ASSERT_EQ(utf8::length(hard), 50u);
  auto lines = ReceiptService::wrapCenter(hard);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], hard.substr(0, 42));
  EXPECT_EQ(lines[1], blanks(17) + std::string(8, 'X'));

  // A blank at position 30 of the first piece: cut after it, trim, centre.
  const std::string soft = std::string(30, 'a') + " " + std::string(20, 'b');
  lines = ReceiptService::wrapCenter(soft);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], blanks(6) + std::string(30, 'a'));
  EXPECT_EQ(lines[1], blanks(11) + std::string(20, 'b'));

  // Turkish letters are cut between code points, never inside one.
  const std::string turkish = repeat("ş", 45);
  lines = ReceiptService::wrapCenter(turkish);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], repeat("ş", 42));
  EXPECT_EQ(lines[1], blanks(19) + repeat("ş", 3));

  // A blank at position 21 is outside the window (41 down to 22).
  const std::string early = std::string(21, 'a') + " " + std::string(30, 'b');
  lines = ReceiptService::wrapCenter(early);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(21, 'a') + " " + std::string(20, 'b'));

  EXPECT_EQ(ReceiptService::wrapCenter("Kadıköy"), std::vector<std::string>{blanks(17) + "Kadıköy"});
  EXPECT_EQ(ReceiptService::wrapCenter(std::string(42, 'z')), std::vector<std::string>{std::string(42, 'z')});
}

// Traced: the first 42 code points hold a blank at position 38, right after "No:145", so the break
// falls there. Each 38-code-point piece then gets (42 − 38) / 2 = 2 blanks.
TEST(ReceiptLayout, WrapCenterLongAddressTakesSeveralPieces) {
  const std::string addr =
      "Caferağa Mahallesi Moda Caddesi No:145 Daire:7 Kadıköy İstanbul Türkiye 34710";
  auto lines = ReceiptService::wrapCenter(addr);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "  Caferağa Mahallesi Moda Caddesi No:145");
  EXPECT_EQ(lines[1], "  Daire:7 Kadıköy İstanbul Türkiye 34710");
}

}  // namespace
}  // namespace brivex
