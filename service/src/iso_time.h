#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vxgo::service {

// Milliseconds since the Unix epoch, UTC.
using UnixMs = std::int64_t;

// Reads "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)". A zone is required:
// a time without one means nothing to a service that serves several zones.
std::optional<UnixMs> parse_iso8601(std::string_view text);

// "YYYY-MM-DDTHH:MM:SS.mmmZ".
std::string format_iso8601(UnixMs ms);

UnixMs system_now_ms();

}  // namespace vxgo::service
