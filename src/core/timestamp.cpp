/*
 * Converts between Timestamp values and their text forms using civil-calendar arithmetic on Unix
 * seconds; the system time zone is consulted only through localOffsetAt. Formatting shifts the
 * instant by its stored offset and prints the resulting wall time. parse reads the fixed-position
 * fields, validates them, and then either subtracts an explicit offset or looks up the local
 * offset for a bare wall time. The unset value is kept apart by set_, and parse maps the year-1
 * zero time back to it.
 */
#include "core/timestamp.hpp"

#include <charconv>
#include <ctime>
#include <mutex>

#include <fmt/format.h>

namespace brivex {
namespace {

int32_t localOffsetAt(int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  // Seconds east of UTC for that instant as localtime_r fills it, e.g. 10800 for +03:00, so a DST
  // change shows up as a different value.
  return static_cast<int32_t>(tm.tm_gmtoff);
}

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Trace for 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306 in the March-based year, doe
  // 135080, and 4*146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

struct Civil {
  int64_t year;
  unsigned month, day, hour, minute, second;
};

Civil civilFromSeconds(int64_t s) {
  int64_t days = s / 86400;
  int64_t rem = s % 86400;
  // The % of a negative count is negative; moving back one day keeps rem in [0, 86400), e.g. -1
  // becomes day -1 at 23:59:59.
  if (rem < 0) {
    rem += 86400;
    days -= 1;
  }
  // Counts days from 0000-03-01, so each leap day falls at the end of a counted year.
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  // mp counts months from March, so 10 and 11 are January and February of the following year,
  // which the year + (m <= 2) below accounts for.
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return Civil{y + (m <= 2), m, d, static_cast<unsigned>(rem / 3600),
               static_cast<unsigned>(rem % 3600 / 60), static_cast<unsigned>(rem % 60)};
}

std::string fraction(int32_t nanos) {
  if (nanos == 0) return {};
  std::string f = fmt::format(".{:09d}", nanos);
  while (f.back() == '0') f.pop_back();
  return f;
}

std::string offsetText(int32_t offset, bool zulu) {
  // Only toJSON asks for zulu, so the stored form writes +00:00 where JSON writes Z.
  if (offset == 0 && zulu) return "Z";
  char sign = offset < 0 ? '-' : '+';
  int32_t a = offset < 0 ? -offset : offset;
  // Example: -12600 gives sign '-', 3 hours and 210 % 60 = 30 minutes, so -03:30.
  return fmt::format("{}{:02d}:{:02d}", sign, a / 3600, a / 60 % 60);
}

std::string format(const Timestamp& t, char sep, bool zulu) {
  // Adding the offset yields local wall seconds, so the civil fields are the local date and time.
  Civil c = civilFromSeconds(t.unixSeconds() + t.offsetSeconds());
  return fmt::format("{:04d}-{:02d}-{:02d}{}{:02d}:{:02d}:{:02d}{}{}", c.year, c.month, c.day, sep,
                     c.hour, c.minute, c.second, fraction(t.nanos()),
                     offsetText(t.offsetSeconds(), zulu));
}

bool readInt(std::string_view s, size_t pos, size_t len, int& out) {
  if (pos + len > s.size()) return false;
  for (size_t i = pos; i < pos + len; ++i) {
    // Digits are checked first because from_chars would accept a leading '-'; the bounds test
    // above keeps short input from being read past its end.
    if (s[i] < '0' || s[i] > '9') return false;
  }
  auto r = std::from_chars(s.data() + pos, s.data() + pos + len, out);
  return r.ec == std::errc();
}

}  // namespace

Timestamp Timestamp::now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return fromUnix(ts.tv_sec, static_cast<int32_t>(ts.tv_nsec));
}

Timestamp Timestamp::fromUnix(int64_t seconds, int32_t nanos) {
  return fromUnixWithOffset(seconds, nanos, localOffsetAt(seconds));
}

Timestamp Timestamp::fromUnixWithOffset(int64_t seconds, int32_t nanos, int32_t offsetSeconds) {
  Timestamp t;
  t.seconds_ = seconds;
  t.nanos_ = nanos;
  t.offset_ = offsetSeconds;
  // Marks the value as set, so even the Unix epoch at offset 0 differs from the
  // default-constructed unset value.
  t.set_ = true;
  return t;
}

Timestamp Timestamp::addNanos(int64_t n) const {
  // n is split into whole seconds and a remainder first, so at most one carry or borrow is needed.
  // Example: 900000000 plus 200000000 gives 1100000000, which carries to one more second and
  // 100000000.
  int64_t total = static_cast<int64_t>(nanos_) + n % 1000000000LL;
  int64_t secs = seconds_ + n / 1000000000LL;
  if (total < 0) {
    total += 1000000000LL;
    secs -= 1;
  } else if (total >= 1000000000LL) {
    total -= 1000000000LL;
    secs += 1;
  }
  // A value that carried the local offset gets the offset in force at its new instant, so crossing
  // a DST change updates it; any other offset is kept.
  if (offset_ == localOffsetAt(seconds_)) return fromUnix(secs, static_cast<int32_t>(total));
  return fromUnixWithOffset(secs, static_cast<int32_t>(total), offset_);
}

Result<Timestamp> Timestamp::parse(std::string_view s) {
  auto bad = [&] { return fail(fmt::format("geçersiz zaman: {}", s)); };
  int year, month, day, hour = 0, minute = 0, second = 0;
  // Fixed positions: digits at 0-3, 5-6 and 8-9 with dashes at 4 and 7; anything shorter than 10
  // bytes fails.
  if (s.size() < 10 || s[4] != '-' || s[7] != '-' || !readInt(s, 0, 4, year) ||
      !readInt(s, 5, 2, month) || !readInt(s, 8, 2, day)) {
    return bad();
  }
  // Year 0 is refused: its last leap second would be the instant of the
  // unset time, which prints as unset.
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > 31) return bad();
  size_t pos = 10;
  int32_t nanos = 0;
  bool hasOffset = false;
  int32_t offset = 0;
  if (pos < s.size()) {
    if (s[pos] != ' ' && s[pos] != 'T') return bad();
    ++pos;
    // HH:MM must follow the separator; seconds, fraction and offset are each optional after that.
    if (!readInt(s, pos, 2, hour) || pos + 2 >= s.size() || s[pos + 2] != ':' ||
        !readInt(s, pos + 3, 2, minute)) {
      return bad();
    }
    pos += 5;
    if (pos < s.size() && s[pos] == ':') {
      if (!readInt(s, pos + 1, 2, second)) return bad();
      pos += 3;
      if (pos < s.size() && s[pos] == '.') {
        ++pos;
        size_t start = pos;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
        size_t digits = pos - start;
        if (digits == 0) return bad();
        int64_t frac = 0;
        // Always nine digits: missing ones are padded with zeros, and digits past the ninth are
        // consumed but ignored, so .5 gives 500000000.
        for (size_t i = 0; i < 9; ++i) {
          frac = frac * 10 + (i < digits ? s[start + i] - '0' : 0);
        }
        nanos = static_cast<int32_t>(frac);
      }
    }
    if (pos < s.size()) {
      if (s[pos] == 'Z') {
        hasOffset = true;
        ++pos;
      } else if (s[pos] == '+' || s[pos] == '-') {
        int oh, om;
        if (!readInt(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' ||
            !readInt(s, pos + 4, 2, om)) {
          return bad();
        }
        // Beyond ±23:59 the offset could not be written back in this form.
        if (oh > 23 || om > 59) return bad();
        // Example: -03:30 gives -(10800 + 1800) = -12600.
        offset = (oh * 3600 + om * 60) * (s[pos] == '-' ? -1 : 1);
        hasOffset = true;
        pos += 6;
      }
    }
    // Any byte left after the recognised parts makes the whole text invalid.
    if (pos != s.size()) return bad();
  }
  // Second 60 is accepted as a leap second and simply rolls into the next minute in the arithmetic
  // below.
  if (hour > 23 || minute > 59 || second > 60) return bad();
  // No silent rollover: "2025-02-30" is refused, not read as March 2nd.
  {
    const unsigned m = static_cast<unsigned>(month);
    const int64_t first = daysFromCivil(year, m, 1);
    const int64_t next = m == 12 ? daysFromCivil(year + 1, 1, 1) : daysFromCivil(year, m + 1, 1);
    // The month length is the difference of two first days, so February's leap-year length needs
    // no rule of its own.
    if (day > next - first) return bad();
  }
  // The year-1 zero time is how an unset timestamp is stored.
  if (year == 1 && month == 1 && day == 1 && hour == 0 && minute == 0 && second == 0 &&
      nanos == 0 && offset == 0) {
    // Without a written offset, offset is still 0 here, so the bare 0001-01-01 form maps to the
    // unset value too.
    return Timestamp{};
  }
  int64_t wall = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) *
                     86400 +
                 hour * 3600 + minute * 60 + second;
  // A leap second at the very end of 9999 would be written as year 10000,
  // which no form accepts back.
  if (wall >= daysFromCivil(10000, 1, 1) * 86400) return bad();
  // wall reads the fields as if they were UTC; subtracting the given offset gives the instant,
  // e.g. 12:00+03:00 becomes 09:00 UTC.
  if (hasOffset) return fromUnixWithOffset(wall - offset, nanos, offset);
  // Local wall time: correct the guess once so DST edges land right.
  int64_t guess = wall - localOffsetAt(wall);
  // The second lookup uses the offset at the first guess, which lies near the real instant; with
  // +03:00 throughout, both lookups give 10800 and the instant is wall - 10800.
  int64_t instant = wall - localOffsetAt(guess);
  return fromUnix(instant, nanos);
}

std::string Timestamp::toStored() const {
  // The unset value prints fixed text; its zero seconds_ would otherwise print as 1970.
  if (!set_) return "0001-01-01 00:00:00+00:00";
  return format(*this, ' ', false);
}

std::string Timestamp::toJSON() const {
  if (!set_) return "0001-01-01T00:00:00Z";
  return format(*this, 'T', true);
}

std::string Timestamp::localDate() const {
  // Uses the stored offset, not the current zone, so the date is the one where the instant was
  // observed.
  Civil c = civilFromSeconds(seconds_ + offset_);
  return fmt::format("{:04d}-{:02d}-{:02d}", c.year, c.month, c.day);
}

}  // namespace brivex
