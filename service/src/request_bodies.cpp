/*
 * Turns the JSON bodies of check-in and check-out requests into typed values, or throws ApiError
 * 400 with a Spanish message at the first member that breaks a rule. read_check_in_body reads the
 * members one after another, takes the position from read_location, and then applies the rules
 * that link members to each other. No state is kept between calls.
 */
#include "request_bodies.h"

#include "crypto.h"
#include "http_common.h"

#include <cmath>

namespace vxgo::service {
namespace {

constexpr std::size_t kMaxClientIdLength = 128;

}  // namespace

std::optional<GeoPoint> read_location(const nlohmann::json &body) {
  const auto it = body.find("location");
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_object()) throw ApiError(400, "El campo \"location\" debe ser un objeto");
  const auto lat = it->find("lat");
  const auto lon = it->find("lon");
  if (lat == it->end() || lon == it->end() || !lat->is_number() || !lon->is_number()) {
    throw ApiError(400, "El campo \"location\" debe tener \"lat\" y \"lon\" numéricos");
  }
  const GeoPoint p{lat->get<double>(), lon->get<double>()};
  // The limits are inclusive, so 90 and 180 pass. NaN compares false with everything, so the range
  // tests alone would let it through.
  if (!std::isfinite(p.lat) || !std::isfinite(p.lng) || std::fabs(p.lat) > 90 ||
      std::fabs(p.lng) > 180) {
    throw ApiError(400, "El campo \"location\" no es una posición válida");
  }
  return p;
}

CheckInBody read_check_in_body(const nlohmann::json &body) {
  CheckInBody in;
  RecordRow &record = in.record;
  record.client_id = require_text(body, "client_id");
  if (record.client_id.size() > kMaxClientIdLength) {
    throw ApiError(400, "El campo \"client_id\" es demasiado largo");
  }
  record.site_id = require_id(body, "site_id");
  record.check_in_point_id = optional_id(body, "check_in_point_id");
  record.method = require_text(body, "method");
  if (record.method != "gps" && record.method != "qr_code") {
    throw ApiError(400, "El campo \"method\" debe ser \"gps\" o \"qr_code\"");
  }
  record.check_in_at = require_time(body, "check_in_at");
  in.location = read_location(body);
  if (in.location) {
    record.lat = in.location->lat;
    record.lon = in.location->lng;
  }
  in.qr_token = optional_text(body, "qr_token");
  in.selfie = optional_text(body, "selfie_base64");
  record.liveness_passed = optional_bool(body, "liveness_passed");
  // A QR check-in must name its point and carry a token, and may not bring a selfie. For "gps"
  // nothing here demands any of them.
  if (record.method == "qr_code") {
    if (!record.check_in_point_id) throw ApiError(400, "Falta el campo \"check_in_point_id\"");
    if (!in.qr_token || in.qr_token->empty()) throw ApiError(400, "Falta el campo \"qr_token\"");
    if (in.selfie) {
      throw ApiError(400, "La verificación facial solo se admite con \"method\" \"gps\"");
    }
  }
  if (in.selfie) {
    // Decoded only to prove that it is valid and not empty; in.selfie keeps the Base64 text.
    const auto photo = base64_decode(*in.selfie);
    if (!photo || photo->empty()) {
      throw ApiError(400, "El campo \"selfie_base64\" no es Base64 válido");
    }
    if (!record.liveness_passed) throw ApiError(400, "Falta el campo \"liveness_passed\"");
  } else {
    // Without a photograph the flag has nothing to refer to, so a value the client sent is dropped
    // rather than refused.
    record.liveness_passed.reset();
  }
  record.status = "open";
  return in;
}

CheckOutBody read_check_out_body(const nlohmann::json &body) {
  CheckOutBody out;
  out.record_id = require_id(body, "record_id");
  out.check_out_at = require_time(body, "check_out_at");
  return out;
}

}  // namespace vxgo::service
