// Deeply nested JSON is turned away by a scan before anything parses it.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "core/json_body.hpp"
#include "handler/request_body.hpp"
#include "net/server.hpp"
#include "raw_client.hpp"

namespace brivex {
namespace {

using testing::RawClient;
using testing::statusOf;

// Appends `depth` copies of `open` and then `depth` copies of `close`, so each open token adds one
// level of nesting; with the default brackets, nested(3) gives "[[[]]]".
std::string nested(int depth, std::string_view open = "[", std::string_view close = "]") {
  std::string out;
  for (int i = 0; i < depth; ++i) out += open;
  for (int i = 0; i < depth; ++i) out += close;
  return out;
}

// The cases place the limit at 64 levels, since 64 arrays pass and 65 fail. The mixed case reaches
// 66 levels because each "{\"a\":[" opens two. Unclosed brackets still count, so depth is measured
// as brackets open, not as they close. The two siblings each reach 64 with the outer bracket and
// are not summed. Brackets inside a string are ignored. In the escaped-backslash case the string
// is "\\", which closes, so the 64 arrays after it plus the outer one make 65. Input that is not
// JSON, or is empty, passes, because only depth is judged.
TEST(JsonDepth, CountsOnlyRealNesting) {
  struct Case {
    std::string name;
    std::string text;
    bool within;
  } cases[] = {
      {"64 arrays", nested(64), true},
      {"65 arrays", nested(65), false},
      {"65 objects", nested(65, "{\"a\":", "}"), false},
      {"arrays and objects mixed", nested(33, "{\"a\":[", "]}"), false},
      {"deep only when unclosed", std::string(65, '[') , false},
      {"siblings do not add up", "[" + nested(63) + "," + nested(63) + "]", true},
      {"brackets inside a string", "{\"note\":\"" + std::string(1000, '[') + "\"}", true},
      {"escaped quote keeps the string open", "[\"\\\"" + std::string(100, '{') + "\"]", true},
      {"escaped backslash closes it", "[\"\\\\\"" + nested(64) + "]", false},
      {"not JSON at all", "kasa;masa;1", true},
      {"empty", "", true},
  };
  for (const auto& c : cases) EXPECT_EQ(jsonDepthWithin(c.text), c.within) << c.name;
}

// An object around 63 arrays is 64 levels and decodes. An object around 64 arrays is 65 levels and
// gives no value, the same limit as jsonDepthWithin.
TEST(JsonDepth, BodyDecoderRefusesWhatTheScanRefuses) {
  EXPECT_TRUE(Body::decode("{\"a\":" + nested(63) + "}").has_value());
  EXPECT_FALSE(Body::decode("{\"a\":" + nested(64) + "}").has_value());
}

// Port 0 lets the system pick a port, which server.port() then reports. The counter shared with
// the handler shows whether a request got past the depth check to routing.
TEST(JsonDepth, ServerAnswers400BeforeAnyHandlerParses) {
  auto handled = std::make_shared<std::atomic<int>>(0);
  net::Router router;
  router.handle("/echo", [handled](const net::Request& req, net::Response& res) {
    ++*handled;
    res.setText(200, req.body);
  });
  net::ServerOptions options;
  options.address = "127.0.0.1";
  options.port = 0;
  net::Server server(options, std::move(router));
  ASSERT_TRUE(server.listen().has_value());
  server.start();

  auto post = [&](const std::string& body) {
    RawClient c("127.0.0.1", server.port());
    c.send(fmt::format("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: {}\r\n\r\n{}",
                       body.size(), body));
    return c.readResponse();
  };
  // A million levels, as a hostile login body would carry.
  std::string refused = post("{\"pin\":" + std::string(1'000'000, '['));
  EXPECT_EQ(statusOf(refused), 400) << refused.substr(0, 200);
  // With a null callback and exceptions turned off, a body that is not JSON parses to a discarded
  // value, so the next assertion prints the body instead of throwing.
  auto json = nlohmann::json::parse(testing::bodyOf(refused), nullptr, false);
  ASSERT_TRUE(json.is_object()) << testing::bodyOf(refused);
  EXPECT_EQ(json.value("error", ""), std::string(net::kJsonTooDeep));
  EXPECT_EQ(json.value("kind", ""), "invalid_input");
  EXPECT_EQ(handled->load(), 0);

  std::string fine = post(nested(64));
  EXPECT_EQ(statusOf(fine), 200);
  // The count of one shows that only the 64-level body reached the handler.
  EXPECT_EQ(handled->load(), 1);
}

}  // namespace
}  // namespace brivex
