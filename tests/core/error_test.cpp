/*
 * Tests Error and Result. Wrapping prefixes text onto a cause, keeps the chain reachable through
 * cause() and root(), and carries kind and code through unchanged. Result<T> holds either a value
 * or an Error. Each ErrorKind maps to one HTTP status and one name.
 */
#include "core/error.hpp"

#include <gtest/gtest.h>

namespace brivex {
namespace {

// Each wrap prepends its text and ": " to the cause's full message, so the messages nest outward.
// isNotFound holds for the outer error because its root is notFound(). is() matches here against
// the middle link's message, not the top one.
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

// The root message must equal the not-found text exactly; text that only contains it does not
// count.
TEST(Error, OnlyAnExactRootCountsAsNotFound) {
  // A message that merely mentions the text must not be mistaken for it.
  EXPECT_FALSE(Error("kayıt: record not found!").isNotFound());
  EXPECT_FALSE(Error("FOREIGN KEY constraint failed").isNotFound());
}

TEST(Error, ResultCarriesEitherValueOrError) {
  auto f = [](bool ok) -> Result<int> {
    // wrapErr builds the error side of Result<int> with the same "text: cause" message format as
    // wrap.
    if (!ok) return wrapErr(Error("disk dolu"), "kayıt hatası");
    return 7;
  };
  ASSERT_TRUE(f(true).has_value());
  EXPECT_EQ(*f(true), 7);
  ASSERT_FALSE(f(false).has_value());
  EXPECT_EQ(f(false).error().message(), "kayıt hatası: disk dolu");
}

TEST(Error, EveryKindHasOneStatusAndOneStableName) {
  // The names are a contract with the page: changing one breaks it.
  struct Case {
    ErrorKind kind;
    int status;
    const char* name;
  };
  // Each kind must map to exactly this status and name.
  for (const Case& c : {
           Case{ErrorKind::kNotFound, 404, "not_found"},
           Case{ErrorKind::kInvalidInput, 400, "invalid_input"},
           Case{ErrorKind::kFailedPrecondition, 409, "failed_precondition"},
           Case{ErrorKind::kPermissionDenied, 403, "permission_denied"},
           Case{ErrorKind::kUnauthenticated, 401, "unauthenticated"},
           Case{ErrorKind::kTooManyRequests, 429, "too_many_requests"},
           Case{ErrorKind::kUnavailable, 503, "unavailable"},
           Case{ErrorKind::kInternal, 500, "internal"},
       }) {
    EXPECT_EQ(httpStatus(c.kind), c.status) << c.name;
    EXPECT_EQ(kindName(c.kind), c.name) << c.status;
  }
  // An Error built from text alone reports its kind as internal.
  EXPECT_EQ(kindName(Error("disk dolu").kind()), "internal");  // unset kind is a program fault
}

// wrap copies kind and code from its cause. An error created without withCode has an empty code.
TEST(Error, WrappingKeepsKindAndCode) {
  Error approval = Error(ErrorKind::kPermissionDenied, "Yönetici onayı gerekli").withCode("manager_approval");
  Error wrapped = Error::wrap(approval, "iptal edilemedi");
  EXPECT_EQ(wrapped.kind(), ErrorKind::kPermissionDenied);
  EXPECT_EQ(wrapped.code(), "manager_approval");
  EXPECT_EQ(wrapped.message(), "iptal edilemedi: Yönetici onayı gerekli");
  EXPECT_EQ(Error(ErrorKind::kPermissionDenied, "bu işlem için yetkiniz yok").code(), "");
}

}  // namespace
}  // namespace brivex
