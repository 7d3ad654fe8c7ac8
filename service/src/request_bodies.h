#pragma once

// What the attendance routes read from their JSON bodies, apart from the
// rules that then judge it against the database: each reader either answers
// a complete value or throws ApiError (400) naming the member at fault.

#include "geofence.h"
#include "store.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace vxgo::service {

struct CheckInBody {
  // client_id (1..128 characters), site_id, check_in_point_id, method ("gps"
  // or "qr_code"), check_in_at, lat/lon and liveness_passed (only with a
  // selfie) are filled; status is "open".
  RecordRow record;
  std::optional<GeoPoint> location;
  std::optional<std::string> qr_token;  // non-empty for "qr_code", which also has a point
  std::optional<std::string> selfie;    // Base64 of a non-empty photograph, "gps" only
};
CheckInBody read_check_in_body(const nlohmann::json &body);

struct CheckOutBody {
  std::string record_id;  // as sent: not necessarily a number
  UnixMs check_out_at = 0;
};
CheckOutBody read_check_out_body(const nlohmann::json &body);

// The optional "location" member: {"lat", "lon"} in degrees.
std::optional<GeoPoint> read_location(const nlohmann::json &body);

}  // namespace vxgo::service
