// Desktop bridge argument decoding: the first byte picks an operation (one
// per argument shape the real table uses), the rest is the JSON argument text
// as the page sends it. Every call returns a result or an error text; nothing
// throws or crashes, and a result is valid JSON.

#include <cstdint>
#include <string>
#include <vector>

#include "app/bridge_dispatcher.hpp"
#include "fuzz/fuzz_check.hpp"

using namespace brivex;

namespace {

BridgeDispatcher makeDispatcher() {
  BridgeDispatcher d;
  d.add("NoArgs", [] { return Result<std::string>("ok"); });
  d.add("Text", [](std::string s) { return Result<std::string>(s); });
  d.add("TextText", [](std::string a, std::string b) { return Result<std::string>(a + b); });
  d.add("Int", [](int n) { return Result<int>(n); });
  d.add("Int64", [](int64_t n) { return Result<int64_t>(n); });
  d.add("Bool", [](bool b) { return Result<bool>(b); });
  d.add("TextIntText", [](std::string id, int q, std::string note) {
    return Result<std::string>(id + std::to_string(q) + note);
  });
  d.add("List", [](std::vector<std::string> ids) { return Result<std::vector<std::string>>(ids); });
  d.add("Status", [](std::string s) -> Status {
    if (s.empty()) return fail("boş");
    return {};
  });
  return d;
}

const char* const kNames[] = {"NoArgs", "Text", "TextText", "Int", "Int64", "Bool",
                              "TextIntText", "List", "Status", "Unknown"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const BridgeDispatcher dispatcher = makeDispatcher();
  if (size == 0) return 0;
  const char* name = kNames[data[0] % std::size(kNames)];
  auto result = dispatcher.call(name, fuzzText(data + 1, size - 1));
  if (result) {
    FUZZ_CHECK(!nlohmann::json::parse(*result, nullptr, false).is_discarded(), "a result is JSON");
  } else {
    FUZZ_CHECK(!result.error().message().empty(), "an error says why");
  }
  return 0;
}
