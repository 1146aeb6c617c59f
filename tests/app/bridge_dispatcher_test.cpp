/*
 * Exercises BridgeDispatcher, which maps an operation name to a typed callable. call() parses the
 * argument text as a JSON list, converts each element to the callable's parameter type, runs it
 * and encodes its result as JSON text. Wrong counts, wrong types and integers outside the
 * parameter's range fail as invalid input, with a message naming the operation, the 1-based
 * position and the kind of value given; such failures never reach the callable, which the fixture
 * proves by counting runs. Errors the callable returns pass through intact, encodeBridgeFailure
 * turns an Error into a status and JSON body, and a gate set by setGate is consulted before every
 * call.
 */
#include "app/bridge_dispatcher.hpp"

#include <gtest/gtest.h>

#include <atomic>

namespace brivex {
namespace {

// Counted operations bump calls, so a test can prove a rejected call never ran. Maybe, Tags and
// Escapes are not counted.
struct Fixture {
  BridgeDispatcher d;
  int calls = 0;
  Fixture() {
    // The encoded object keeps s, n, b in insertion order, as the expected texts show.
    d.add("Echo", [this](std::string s, int64_t n, bool b) -> Result<BridgeJSON> {
      ++calls;
      return BridgeJSON{{"s", s}, {"n", n}, {"b", b}};
    });
    d.add("Join", [this](std::vector<std::string> ids) -> Result<std::string> {
      ++calls;
      std::string out;
      for (const auto& id : ids) out += id + ";";
      return out;
    });
    // A Status result encodes as null.
    d.add("Nothing", [this]() -> Status {
      ++calls;
      return {};
    });
    d.add("Fails", [this]() -> Status {
      ++calls;
      return fail("sipariş bulunamadı: record not found");
    });
    // An empty optional encodes as null, a filled one as its value.
    d.add("Maybe", [](bool some) -> Result<std::optional<std::string>> {
      if (some) return std::optional<std::string>("x");
      return std::optional<std::string>();
    });
    // A plain return type, not a Result, is accepted and encoded the same way.
    d.add("Tags", [] { return std::vector<std::string>{}; });
    // An int parameter, narrower than Echo's int64_t, tests the 32-bit range.
    d.add("Small", [this](int n) -> Result<int> {
      ++calls;
      return n;
    });
    d.add("Escapes", [] { return std::string("<b>&"); });
  }
};

TEST(BridgeDispatcher, DecodesTypedArgumentsAndEncodesTheResult) {
  Fixture f;
  auto r = f.d.call("Echo", R"(["a", 5, true])");
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(*r, R"({"s":"a","n":5,"b":true})");
  // A JavaScript number without fraction written as a float is still an integer.
  r = f.d.call("Echo", R"(["a", 5.0, false])");
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(*r, R"({"s":"a","n":5,"b":false})");
}

TEST(BridgeDispatcher, ResultsOfEveryShape) {
  Fixture f;
  struct Case {
    const char* op;
    const char* args;
    const char* want;
  };
  // Missing argument text counts as an empty list. Null for a list gives an empty list, and null
  // for a string, integer or bool gives "", 0 and false. The int bounds, a whole float at the int
  // minimum and the int64 minimum all convert.
  for (const Case& c : {Case{"Nothing", "[]", "null"}, Case{"Nothing", "", "null"},
                        Case{"Join", R"([["a","b"]])", R"("a;b;")"}, Case{"Join", "[[]]", R"("")"},
                        Case{"Join", "[null]", R"("")"}, Case{"Echo", "[null, null, null]", R"({"s":"","n":0,"b":false})"},
                        Case{"Maybe", "[true]", R"("x")"},
                        Case{"Maybe", "[false]", "null"}, Case{"Tags", "[]", "[]"},
                        Case{"Escapes", "[]", R"("\u003cb\u003e\u0026")"},
                        // The ends of the range still fit.
                        Case{"Small", "[2147483647]", "2147483647"}, Case{"Small", "[-2147483648]", "-2147483648"},
                        Case{"Small", "[-2147483648.0]", "-2147483648"},
                        Case{"Echo", R"(["", -9223372036854775808, true])",
                             R"({"s":"","n":-9223372036854775808,"b":true})"}}) {
    auto r = f.d.call(c.op, c.args);
    ASSERT_TRUE(r.has_value()) << c.op << " " << c.args << ": " << r.error().message();
    EXPECT_EQ(*r, c.want) << c.op << " " << c.args;
  }
}

TEST(BridgeDispatcher, BadCallsFailWithoutRunningTheOperation) {
  Fixture f;
  struct Case {
    const char* op;
    const char* args;
    const char* want;
    // A caller's mistake, never a program fault.
    ErrorKind kind = ErrorKind::kInvalidInput;
  };
  // 5.5 is fractional. 1e300 and 9223372036854775808.0 are floats past int64, and
  // 18446744073709551617 is past uint64, so the parser reads it as a float. 9223372036854775808
  // parses as an unsigned integer one above the int64 maximum. For Small, 4294967297 is 2^32 + 1,
  // which a 32-bit wrap would make 1, and -2147483649 is one below the int minimum. An object or
  // non-JSON text fails as a whole, and an unknown name is not found.
  for (const Case& c : {
           Case{"Echo", R"(["a", 5])", "geçersiz argüman sayısı: Echo 3 argüman bekler, 2 verildi"},
           Case{"Echo", R"(["a", 5, true, 1])", "geçersiz argüman sayısı: Echo 3 argüman bekler, 4 verildi"},
           Case{"Echo", R"([1, 5, true])", "geçersiz argüman: Echo işleminin 1. argümanı metin olmalı (sayı verildi)"},
           Case{"Echo", R"(["a", "5", true])",
                "geçersiz argüman: Echo işleminin 2. argümanı tam sayı olmalı (metin verildi)"},
           Case{"Echo", R"(["a", 5.5, true])",
                "geçersiz argüman: Echo işleminin 2. argümanı tam sayı olmalı (ondalıklı sayı verildi)"},
           // Out of range: refused, never wrapped (2^64+1 must not become 1).
           Case{"Echo", R"(["a", 1e300, true])",
                "geçersiz argüman: Echo işleminin 2. argümanı aralık içinde tam sayı olmalı (ondalıklı sayı verildi)"},
           Case{"Echo", R"(["a", 9223372036854775808.0, true])",
                "geçersiz argüman: Echo işleminin 2. argümanı aralık içinde tam sayı olmalı (ondalıklı sayı verildi)"},
           Case{"Echo", R"(["a", 18446744073709551617, true])",  // read as a float
                "geçersiz argüman: Echo işleminin 2. argümanı aralık içinde tam sayı olmalı (ondalıklı sayı verildi)"},
           Case{"Echo", R"(["a", 9223372036854775808, true])",
                "geçersiz argüman: Echo işleminin 2. argümanı aralık içinde tam sayı olmalı (sayı verildi)"},
           Case{"Small", "[4294967297]",
                "geçersiz argüman: Small işleminin 1. argümanı aralık içinde tam sayı olmalı (sayı verildi)"},
           Case{"Small", "[-2147483649]",
                "geçersiz argüman: Small işleminin 1. argümanı aralık içinde tam sayı olmalı (sayı verildi)"},
           Case{"Small", "[3e9]",
                "geçersiz argüman: Small işleminin 1. argümanı aralık içinde tam sayı olmalı (ondalıklı sayı verildi)"},
           Case{"Echo", R"(["a", 5, 1])",
                "geçersiz argüman: Echo işleminin 3. argümanı mantıksal değer (true/false) olmalı (sayı verildi)"},
           Case{"Join", R"([["a", 2]])",
                "geçersiz argüman: Join işleminin 1. argümanı metin listesi olmalı (liste verildi)"},
           Case{"Echo", R"({"s":"a"})", "geçersiz argümanlar: Echo bir JSON listesi bekler"},
           Case{"Echo", "not json", "geçersiz argümanlar: Echo bir JSON listesi bekler"},
           Case{"DropDatabase", "[]", "bilinmeyen işlem: DropDatabase", ErrorKind::kNotFound},
       }) {
    auto r = f.d.call(c.op, c.args);
    ASSERT_FALSE(r.has_value()) << c.op << " " << c.args;
    EXPECT_EQ(r.error().message(), c.want) << c.op << " " << c.args;
    // Kinds are compared by name, so a mismatch prints readable text.
    EXPECT_EQ(kindName(r.error().kind()), kindName(c.kind)) << c.op << " " << c.args;
  }
  // The page tells "this program has no such operation" from any other
  // not-found by the code.
  EXPECT_EQ(f.d.call("DropDatabase", "[]").error().code(), kUnknownOperationCode);
  // Argument errors carry no code.
  EXPECT_EQ(f.d.call("Echo", "[]").error().code(), "");
  // No case, nor either call just above, ran a counted operation.
  EXPECT_EQ(f.calls, 0);
}

// An error returned by the operation keeps its message, kind and code.
TEST(BridgeDispatcher, OperationErrorPassesUnchanged) {
  Fixture f;
  f.d.add("Refuses", []() -> Status {
    return fail(Error(ErrorKind::kPermissionDenied, "Yönetici onayı gerekli").withCode("manager_approval"));
  });
  // The fixture's Fails message comes back word for word.
  auto r = f.d.call("Fails", "[]");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "sipariş bulunamadı: record not found");
  auto refused = f.d.call("Refuses", "[]");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind(), ErrorKind::kPermissionDenied);
  EXPECT_EQ(refused.error().code(), "manager_approval");
}

// encodeBridgeFailure picks the status from the kind: 404 not found, 400 invalid input, 403
// permission denied, 503 unavailable, and 500 for an Error built from text alone, whose kind is
// internal.
TEST(BridgeDispatcher, FailureBodyCarriesTextKindAndCodeInOrder) {
  struct Case {
    Error error;
    int status;
    const char* body;
  };
  // wrap joins the outer text and the wrapped error's message with ": " and keeps the not-found
  // kind.
  const Error missing = Error::wrap(notFound(), "sipariş bulunamadı");
  // Body keys come in the order error, kind, code, and code is left out when empty.
  for (const Case& c : {
           Case{missing, 404, R"({"error":"sipariş bulunamadı: record not found","kind":"not_found"})"},
           Case{Error(ErrorKind::kInvalidInput, "geçersiz adet"), 400,
                R"({"error":"geçersiz adet","kind":"invalid_input"})"},
           Case{Error(ErrorKind::kPermissionDenied, "Yönetici onayı gerekli").withCode("manager_approval"), 403,
                R"({"error":"Yönetici onayı gerekli","kind":"permission_denied","code":"manager_approval"})"},
           Case{Error(ErrorKind::kUnavailable, "uygulama henüz başlatılmadı"), 503,
                R"({"error":"uygulama henüz başlatılmadı","kind":"unavailable"})"},
           // Untrusted text stays text: the one encoder escapes markup.
           Case{Error("disk dolu <b>&"), 500, R"({"error":"disk dolu \u003cb\u003e\u0026","kind":"internal"})"},
       }) {
    BridgeFailure f = encodeBridgeFailure(c.error);
    EXPECT_EQ(f.status, c.status) << c.error.message();
    EXPECT_EQ(f.body, c.body) << c.error.message();
  }
}

TEST(BridgeDispatcher, GateRunsBeforeEveryCallAndCanRefuse) {
  Fixture f;
  std::atomic<bool> open{false};
  // The gate's error is returned as is, and the operation does not run.
  f.d.setGate([&]() -> Status {
    if (!open) return unavailable("uygulama henüz başlatılmadı");
    return {};
  });
  auto r = f.d.call("Nothing", "[]");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "uygulama henüz başlatılmadı");
  EXPECT_EQ(f.calls, 0);
  // Once the gate passes, the same call runs exactly once.
  open = true;
  EXPECT_TRUE(f.d.call("Nothing", "[]").has_value());
  EXPECT_EQ(f.calls, 1);
}

}  // namespace
}  // namespace brivex
