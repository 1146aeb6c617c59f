// Timestamp and duration parsers: any text is refused or read; a timestamp
// that reads prints in the stored and the JSON form, and both read back to
// the same instant.

#include <cstdint>
#include <string>

#include "core/duration.hpp"
#include "core/timestamp.hpp"
#include "fuzz/fuzz_check.hpp"

using namespace brivex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzzText(data, size);
  (void)parseDuration(text);

  auto ts = Timestamp::parse(text);
  if (!ts || ts->isZero()) return 0;
  auto stored = Timestamp::parse(ts->toStored());
  FUZZ_CHECK(stored.has_value(), "the stored form reads back");
  FUZZ_CHECK(stored->unixSeconds() == ts->unixSeconds() && stored->nanos() == ts->nanos(), "the stored form keeps the instant");
  auto json = Timestamp::parse(ts->toJSON());
  FUZZ_CHECK(json.has_value(), "the JSON form reads back");
  FUZZ_CHECK(json->unixSeconds() == ts->unixSeconds() && json->nanos() == ts->nanos(), "the JSON form keeps the instant");
  (void)ts->localDate();
  return 0;
}
