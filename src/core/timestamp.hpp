#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace brivex {

// An instant together with the local UTC offset it was observed in. The unset
// (zero) value is the year-1 zero time and prints as 0001-01-01T00:00:00Z.
class Timestamp {
 public:
  Timestamp() = default;

  // The current time (or the test clock), with the process's local offset.
  static Timestamp now();
  // The instant, with the local offset in force at that instant.
  static Timestamp fromUnix(int64_t seconds, int32_t nanos = 0);
  static Timestamp fromUnixWithOffset(int64_t seconds, int32_t nanos, int32_t offsetSeconds);

  // Accepts the stored form "2025-01-15 14:30:12.5+03:00", a "T" instead of
  // the blank, "Z" for UTC, and the forms without offset (read as local time),
  // fraction, seconds or time (a bare date is local midnight).
  [[nodiscard]] static Result<Timestamp> parse(std::string_view text);

  bool isZero() const { return !set_; }
  int64_t unixSeconds() const { return seconds_; }
  int32_t nanos() const { return nanos_; }
  int32_t offsetSeconds() const { return offset_; }
  int64_t unixNanos() const { return seconds_ * 1000000000LL + nanos_; }

  // "2025-01-15 14:30:12.5+03:00": local wall time, trailing fraction zeros
  // removed (and the point when the fraction is zero).
  std::string toStored() const;
  // RFC 3339 with up to nine fraction digits: "2025-01-15T14:30:12.5+03:00";
  // "Z" for offset zero; the zero time is "0001-01-01T00:00:00Z".
  std::string toJSON() const;
  // Local calendar date "2025-01-15".
  std::string localDate() const;

  Timestamp addNanos(int64_t nanos) const;

  friend bool operator==(const Timestamp& a, const Timestamp& b) {
    return a.set_ == b.set_ && a.seconds_ == b.seconds_ && a.nanos_ == b.nanos_;
  }
  friend std::strong_ordering operator<=>(const Timestamp& a, const Timestamp& b) {
    if (a.set_ != b.set_) return a.set_ <=> b.set_;
    if (auto c = a.seconds_ <=> b.seconds_; c != 0) return c;
    return a.nanos_ <=> b.nanos_;
  }

 private:
  int64_t seconds_ = 0;
  int32_t nanos_ = 0;
  int32_t offset_ = 0;
  bool set_ = false;
};


}  // namespace brivex
