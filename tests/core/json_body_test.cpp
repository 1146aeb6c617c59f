#include "core/json_body.hpp"

#include <gtest/gtest.h>

namespace brivex {
namespace {

TEST(EncodeJSON, EscapesHtmlSignificantCharactersOnlyInsideStrings) {
  nlohmann::ordered_json v = {{"name", "<b>Köfte & Pilav</b>"}, {"n", 3}};
  EXPECT_EQ(encodeJSON(v), R"({"name":"\u003cb\u003eKöfte \u0026 Pilav\u003c/b\u003e","n":3})");
}

TEST(EncodeJSON, EscapesLineAndParagraphSeparators) {
  nlohmann::json v = "a\u2028b\u2029c";
  EXPECT_EQ(encodeJSON(v), R"("a\u2028b\u2029c")");
}

TEST(EncodeJSON, InvalidUtf8IsReplacedNotThrown) {
  nlohmann::json v = std::string("ab\xFF");
  std::string out;
  EXPECT_NO_THROW(out = encodeJSON(v));
  EXPECT_EQ(out, "\"ab\xEF\xBF\xBD\"");
}

}  // namespace
}  // namespace brivex
