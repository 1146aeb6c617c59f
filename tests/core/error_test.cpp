#include "core/error.hpp"

#include <gtest/gtest.h>

namespace brivex {
namespace {

TEST(Error, WrapJoinsTextAndCauseAndKeepsTheChain) {
  Error root = notFound();
  Error mid = Error::wrap(root, "sipariş bulunamadı");
  Error top = Error::wrap(mid, "ödeme hatası");
  EXPECT_EQ(mid.message(), "sipariş bulunamadı: record not found");
  EXPECT_EQ(top.message(), "ödeme hatası: sipariş bulunamadı: record not found");
  EXPECT_TRUE(top.isNotFound());
  EXPECT_TRUE(top.is("sipariş bulunamadı: record not found"));
  EXPECT_EQ(top.root().message(), "record not found");
  ASSERT_NE(top.cause(), nullptr);
  EXPECT_EQ(top.cause()->message(), mid.message());
}

TEST(Error, OnlyAnExactRootCountsAsNotFound) {
  // A message that merely mentions the text must not be mistaken for it.
  EXPECT_FALSE(Error("kayıt: record not found!").isNotFound());
  EXPECT_FALSE(Error("FOREIGN KEY constraint failed").isNotFound());
}

TEST(Error, ResultCarriesEitherValueOrError) {
  auto f = [](bool ok) -> Result<int> {
    if (!ok) return wrapErr(Error("disk dolu"), "kayıt hatası");
    return 7;
  };
  ASSERT_TRUE(f(true).has_value());
  EXPECT_EQ(*f(true), 7);
  ASSERT_FALSE(f(false).has_value());
  EXPECT_EQ(f(false).error().message(), "kayıt hatası: disk dolu");
}

}  // namespace
}  // namespace brivex
