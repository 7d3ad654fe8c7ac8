#pragma once

#include <cstdint>
#include <string>

namespace vxgo::service {

// A square RGBA PNG: a rounded tile in `background` with a ring and a bar in
// `foreground`. Enough for a recognisable, distinct logo per organisation.
std::string make_logo_png(std::uint32_t background_rgb, std::uint32_t foreground_rgb, int size);

}  // namespace vxgo::service
