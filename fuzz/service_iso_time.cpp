// The service's reader of ISO 8601 times, which every check-in, check-out
// and history query goes through. Whatever it accepts must be the moment
// the calendar says, and what the service writes must read back the same.
//
// Input: the text to read. Its first eight bytes, taken as a number of
// milliseconds, are also written and read back.

#include "iso_time.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

using vxgo::service::UnixMs;

[[noreturn]] void broken(const char* what, std::string_view detail) {
    std::fprintf(stderr, "broken promise: %s: %.*s\n", what, static_cast<int>(detail.size()), detail.data());
    std::abort();
}

// Years 0000..9999 are what the reader and the writer share.
constexpr UnixMs kFirst = -62167219200000;  // 0000-01-01T00:00:00.000Z
constexpr UnixMs kLast = 253402300799999;   // 9999-12-31T23:59:59.999Z

int number(std::string_view s, std::size_t at, std::size_t count) {
    int n = 0;
    for (std::size_t i = at; i < at + count; ++i) n = n * 10 + (s[i] - '0');
    return n;
}

// The same moment by the standard library's calendar, from the fields of
// a text the reader accepted (so their form is known to be right).
UnixMs by_the_calendar(std::string_view s) {
    using namespace std::chrono;
    const year_month_day date{year{number(s, 0, 4)}, month{static_cast<unsigned>(number(s, 5, 2))},
                              day{static_cast<unsigned>(number(s, 8, 2))}};
    if (!date.ok()) broken("a date the calendar does not have was accepted", s);
    std::int64_t ms = duration_cast<milliseconds>(sys_days{date}.time_since_epoch()).count();
    ms += (number(s, 11, 2) * 3600 + number(s, 14, 2) * 60 + number(s, 17, 2)) * 1000LL;
    std::size_t at = 19;
    if (s[at] == '.') {
        int digits = 0;
        for (++at; at < s.size() && s[at] >= '0' && s[at] <= '9'; ++at) {
            if (digits < 3) ms += (s[at] - '0') * (digits == 0 ? 100 : digits == 1 ? 10 : 1);
            ++digits;
        }
    }
    if (s[at] == 'Z' || s[at] == 'z') return ms;
    const int sign = s[at] == '-' ? -1 : 1;
    const std::string_view zone = s.substr(at + 1);
    const int minutes = number(zone, 0, 2) * 60 + number(zone, zone.size() - 2, 2);
    return ms - sign * minutes * 60000LL;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto ms = vxgo::service::parse_iso8601(text)) {
        if (*ms != by_the_calendar(text)) broken("a moment other than the calendar's", text);
        if (*ms >= kFirst && *ms <= kLast) {
            const std::string written = vxgo::service::format_iso8601(*ms);
            if (vxgo::service::parse_iso8601(written) != ms) broken("what was written reads back otherwise", written);
        }
    }
    if (size >= 8) {
        std::int64_t raw = 0;
        std::memcpy(&raw, data, sizeof raw);
        const std::string written = vxgo::service::format_iso8601(raw);
        if (raw >= kFirst && raw <= kLast) {
            const auto back = vxgo::service::parse_iso8601(written);
            if (back != raw) broken("a written moment reads back otherwise", written);
            if (written.size() != 24 || written.back() != 'Z') broken("not the service's form", written);
        }
    }
    return 0;
}
