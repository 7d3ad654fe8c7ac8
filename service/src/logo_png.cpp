/*
 * Draws a square logo pixel by pixel into an RGBA buffer, deflates the buffer with zlib and wraps
 * it in the three chunks of a minimal PNG. The picture is complete in memory before compression
 * starts, and the output is then assembled in the order signature, IHDR, IDAT, IEND. Nothing is
 * kept between calls. A size outside 8..1024 or a zlib failure ends in an exception.
 */
#include "logo_png.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace vxgo::service {
namespace {

void put_u32(std::string &out, std::uint32_t v) {
  out.push_back(static_cast<char>(v >> 24));
  out.push_back(static_cast<char>(v >> 16));
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v));
}

// The length counts data alone, while the CRC covers type and data together, so the two are joined
// before it is computed. Empty data, as for IEND, still yields a complete chunk of 12 bytes.
void put_chunk(std::string &out, std::string_view type, std::string_view data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  std::string body(type);
  body.append(data);
  out.append(body);
  const auto crc = crc32(0L, reinterpret_cast<const Bytef *>(body.data()),
                         static_cast<uInt>(body.size()));
  put_u32(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

std::string make_logo_png(std::uint32_t background_rgb, std::uint32_t foreground_rgb, int size) {
  if (size < 8 || size > 1024) throw std::invalid_argument("logo size out of range");
  const auto n = static_cast<std::size_t>(size);
  // One filter byte (0 = none) before each row of RGBA pixels.
  std::vector<unsigned char> raw;
  raw.reserve(n * (1 + n * 4));
  const double half = size / 2.0;
  const double corner = size * 0.18;
  for (int y = 0; y < size; ++y) {
    raw.push_back(0);
    for (int x = 0; x < size; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      // Rounded tile: outside the corner arcs is transparent.
      const double cx = std::min(std::max(px, corner), size - corner);
      const double cy = std::min(std::max(py, corner), size - corner);
      // At size 100 corner is 18. The pixel centre (0.5, 0.5) is clamped to (18, 18), about 24.7
      // away, so it is transparent; (50.5, 0.5) is clamped to (50.5, 18), 17.5 away, so it is
      // opaque.
      const bool in_tile = std::hypot(px - cx, py - cy) <= corner;
      const double r = std::hypot(px - half, py - half);
      const bool ring = r >= size * 0.22 && r <= size * 0.32;
      const bool bar = std::abs(py - half) <= size * 0.05 && px >= half && px <= size * 0.82;
      std::uint32_t rgb = (ring || bar) ? foreground_rgb : background_rgb;
      raw.push_back(static_cast<unsigned char>(rgb >> 16));
      raw.push_back(static_cast<unsigned char>(rgb >> 8));
      raw.push_back(static_cast<unsigned char>(rgb));
      raw.push_back(in_tile ? 255 : 0);
    }
  }
  uLongf compressed_size = compressBound(static_cast<uLong>(raw.size()));
  std::string compressed(compressed_size, '\0');
  if (compress2(reinterpret_cast<Bytef *>(compressed.data()), &compressed_size, raw.data(),
                static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION) != Z_OK) {
    throw std::runtime_error("zlib could not compress the logo");
  }
  // compressBound gave only an upper limit; compress2 stored the real length, and the unused tail
  // must not enter IDAT.
  compressed.resize(compressed_size);

  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  put_u32(header, static_cast<std::uint32_t>(size));
  put_u32(header, static_cast<std::uint32_t>(size));
  header.push_back(8);  // bit depth
  header.push_back(6);  // colour type: RGBA
  header.push_back(0);  // deflate
  header.push_back(0);  // adaptive filtering
  header.push_back(0);  // no interlace
  put_chunk(png, "IHDR", header);
  put_chunk(png, "IDAT", compressed);
  put_chunk(png, "IEND", {});
  return png;
}

}  // namespace vxgo::service
