/*
 * Converts between ISO 8601 text and milliseconds since 1970-01-01 UTC, and reads the system clock
 * in the same unit. parse_iso8601 walks the text once with Reader, checks the ranges and counts
 * days with days_from_civil; format_iso8601 splits the count again with the inverse,
 * civil_from_days. Parsing folds the zone offset into the instant, so formatting writes UTC and
 * the offset first sent is not kept.
 */
#include "iso_time.h"

#include <chrono>
#include <cstdio>

namespace vxgo::service {
namespace {

// Howard Hinnant's days_from_civil: proleptic Gregorian date to days since
// 1970-01-01, valid for every year we can be sent.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day last: 2024-02-29 belongs to year 2023
  // here.
  y -= m <= 2;
  // Subtracting 399 makes the division round down for negative years, so yoe stays within 0 to
  // 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days. For 1970-01-01, era is 4 and doe is 135080, which add up
  // to 719468, so the result is 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civil_from_days(std::int64_t z, std::int64_t &y, unsigned &m, unsigned &d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days passed so far before dividing by 365; otherwise they would push dates
  // late in the era into the following year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

bool is_leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned days_in_month(std::int64_t y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}
  // Needs exactly count digits. A failure can leave the position partly advanced, so the caller
  // must give up rather than try another form.
  bool digits(int count, int &out) {
    out = 0;
    for (int i = 0; i < count; ++i) {
      if (pos_ >= s_.size() || s_[pos_] < '0' || s_[pos_] > '9') return false;
      out = out * 10 + (s_[pos_++] - '0');
    }
    return true;
  }
  bool literal(char c) {
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool at_end() const { return pos_ == s_.size(); }
  char peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }
  // Does no bounds check, so call it only after peek has shown a character.
  void skip() { ++pos_; }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
};

}  // namespace

std::optional<UnixMs> parse_iso8601(std::string_view text) {
  Reader r(text);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!r.digits(4, year) || !r.literal('-') || !r.digits(2, month) || !r.literal('-') ||
      !r.digits(2, day) || !(r.literal('T') || r.literal('t')) || !r.digits(2, hour) ||
      !r.literal(':') || !r.digits(2, minute) || !r.literal(':') || !r.digits(2, second)) {
    return std::nullopt;
  }
  // The month must be tested before days_in_month, which uses it as an array index. Second 60 is
  // refused, so leap seconds are not accepted.
  if (month < 1 || month > 12 || day < 1 ||
      static_cast<unsigned>(day) > days_in_month(year, static_cast<unsigned>(month)) ||
      hour > 23 || minute > 59 || second > 59) {
    return std::nullopt;
  }
  int millis = 0;
  if (r.literal('.')) {
    int count = 0;
    while (r.peek() >= '0' && r.peek() <= '9') {
      // Digits after the third are read but dropped, not rounded: ".1239" gives 123. Shorter
      // fractions are padded below, so ".5" gives 500.
      if (count < 3) millis = millis * 10 + (r.peek() - '0');
      ++count;
      r.skip();
    }
    if (count == 0 || count > 9) return std::nullopt;
    for (int i = count; i < 3; ++i) millis *= 10;
  }
  int offset_minutes = 0;
  if (r.literal('Z') || r.literal('z')) {
  } else if (r.peek() == '+' || r.peek() == '-') {
    const int sign = r.peek() == '-' ? -1 : 1;
    r.skip();
    int oh = 0, om = 0;
    if (!r.digits(2, oh)) return std::nullopt;
    // The colon is optional, so "+0530" and "+05:30" mean the same.
    r.literal(':');
    if (!r.digits(2, om) || oh > 23 || om > 59) return std::nullopt;
    offset_minutes = sign * (oh * 60 + om);
  } else {
    return std::nullopt;
  }
  if (!r.at_end()) return std::nullopt;

  const std::int64_t days =
      days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  // The offset is subtracted to reach UTC: 12:00+02:00 becomes 10:00Z.
  const std::int64_t seconds =
      days * 86400 + hour * 3600 + minute * 60 + second - offset_minutes * 60;
  return seconds * 1000 + millis;
}

std::string format_iso8601(UnixMs ms) {
  std::int64_t secs = ms / 1000;
  std::int64_t rem = ms % 1000;
  // Division truncates toward zero, so times before 1970 leave negative remainders that must be
  // borrowed from the larger unit. For -1 ms this gives 999 ms and second -1, then 86399 seconds
  // of day -1: 1969-12-31T23:59:59.999Z.
  if (rem < 0) {
    rem += 1000;
    secs -= 1;
  }
  std::int64_t days = secs / 86400;
  std::int64_t sod = secs % 86400;
  if (sod < 0) {
    sod += 86400;
    days -= 1;
  }
  std::int64_t y = 0;
  unsigned m = 0, d = 0;
  civil_from_days(days, y, m, d);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02lld:%02lld:%02lld.%03lldZ",
                static_cast<long long>(y), m, d, static_cast<long long>(sod / 3600),
                static_cast<long long>(sod / 60 % 60), static_cast<long long>(sod % 60),
                static_cast<long long>(rem));
  return buf;
}

UnixMs system_now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace vxgo::service
