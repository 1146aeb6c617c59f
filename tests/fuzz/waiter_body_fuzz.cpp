// Waiter API request bodies, through the decoder the handlers use: any text
// is refused or decoded, and every field read either succeeds with a value of
// the asked type or reports the wrong type, never more.

#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.hpp"
#include "handler/request_body.hpp"

using namespace brivex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(fuzzText(data, size));
  auto body = Body::decode(text);
  if (!body) return 0;
  // Every key a route reads, in the cases the handlers spell them.
  for (const char* key : {"pin", "table_id", "order_type", "order_id", "menu_item_id", "note", "user_id",
                          "order_item_id", "status", "new_table_id", "PIN", "Order_ID"}) {
    std::string value = "unchanged";
    if (!body->str(key, value)) FUZZ_CHECK(value == "unchanged", "a refused text field leaves the value");
  }
  for (const char* key : {"quantity", "QUANTITY"}) {
    int64_t value = -7;
    if (!body->integer(key, value)) FUZZ_CHECK(value == -7, "a refused number leaves the value");
  }
  return 0;
}
