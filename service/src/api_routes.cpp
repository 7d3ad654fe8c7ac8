/*
 * Registers the attendance service's HTTP routes and holds their handlers. A request first passes
 * before_routing, which applies the switched-on faults and refuses malformed paths, and then
 * reaches its handler through the wrapper made by bind. Handlers that act for a worker call
 * authenticate first and take tenant and user from the row it returns, not from the request. They
 * refuse by throwing ApiError and otherwise fill the response with JSON. check_in and check_out do
 * their checks and their write inside one store transaction, and both answer a repeated request
 * with the record already stored.
 */
#include "api_routes.h"

#include "crypto.h"
#include "geofence.h"
#include "http_common.h"
#include "iso_time.h"
#include "request_bodies.h"
#include "service_context.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace vxgo::service {
namespace {

using json = nlohmann::json;
using httplib::Request;
using httplib::Response;

// The smaller limit is passed to parse_object_body by login and check_out; check_in and
// face_enroll, whose bodies may hold images, pass the larger one, which is also the limit of the
// whole server.
constexpr std::size_t kSmallBody = 64 * 1024;
// Face enrolment carries several photographs.
constexpr std::size_t kLargeBody = 8 * 1024 * 1024;
constexpr int kDefaultHistoryLimit = 200;
constexpr int kMaxHistoryLimit = 1000;
constexpr std::size_t kMaxPhotos = 10;

const char *const kOutsideGeofence =
    "Estás fuera de la cobertura de los puntos de registro. Si crees que esto es un error, "
    "contacta a tu supervisor.";
const char *const kOpenEntry = "Tienes una entrada abierta. Haz check-out antes de iniciar otra.";
const char *const kStayOverlap = "Estas horas se superponen con otra entrada registrada";

std::string trim(std::string s) {
  // The parameter is unsigned char because isspace is undefined for negative values, which the
  // bytes of accented UTF-8 letters can be where char is signed.
  const auto not_space = [](unsigned char c) { return !std::isspace(c); };
  s.erase(s.begin(), std::find_if(s.begin(), s.end(), not_space));
  s.erase(std::find_if(s.rbegin(), s.rend(), not_space).base(), s.end());
  return s;
}

std::string lower(std::string s) {
  for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string claim_text(const json &v) {
  // Text and whole numbers both end as text, so a claim of 7 and a claim of "7" match the same
  // tenant id. Any other type gives an empty text.
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
  return {};
}

// ---- faults and path hygiene -------------------------------------------------

bool path_is_clean(const std::string &target) {
  // Only the part before the query is judged, so dots, backslashes and escapes in parameter values
  // are let through.
  const std::string path = target.substr(0, target.find('?'));
  const std::string l = lower(path);
  // Encoded separators or NUL would let one segment smuggle in several.
  if (l.find("%2f") != std::string::npos || l.find("%5c") != std::string::npos ||
      l.find("%00") != std::string::npos || path.find('\\') != std::string::npos) {
    return false;
  }
  std::size_t start = 0;
  // Using <= also visits the empty segment after a trailing slash. When no slash is left, find
  // returns npos and min turns it into path.size(), so start becomes size + 1 and the loop ends.
  // "/a/.." is read as "", "a" and "..", and the last one refuses the path.
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    // Decoded before the comparison, so "%2e%2e" is recognised as "..". The false keeps a plus
    // sign as it is, since only queries use it for a space.
    const std::string segment = httplib::detail::decode_url(path.substr(start, end - start), false);
    if (segment == ".." || segment == ".") return false;
    start = end + 1;
  }
  return true;
}

std::string injected_message(int status) {
  return status >= 500 ? "Error del servidor" : "Solicitud rechazada por el servicio";
}

httplib::Server::HandlerResponse before_routing(ServiceContext &ctx, const Request &req,
                                                Response &res) {
  // Counted before any fault applies, so dropped and refused requests are in the count as well.
  ctx.requests.count(req.method + " " + req.path);
  // One copy of the switches serves the whole function, so a change made while the request sleeps
  // in the latency step below does not mix two settings.
  const FaultSwitches f = ctx.faults.get();
  // An answer from here skips the body; the connection must not be reused
  // or the unread body would be taken for the next request.
  const auto answer = [&](int status, const std::string &message, const std::string &code) {
    send_error(res, status, message, code);
    res.set_header("Connection", "close");
    return httplib::Server::HandlerResponse::Handled;
  };
  // A connection made before going offline must not carry requests either.
  if (f.offline) {
    drop_connection(req);
    return answer(503, "Servicio fuera de línea", "ERR_OFFLINE");
  }
  if (refuse_unframed_body(req, res)) return httplib::Server::HandlerResponse::Handled;
  // The delay comes before the drop and failure steps, so a request can be both slow and then cut
  // or failed. Being offline was handled earlier and is not delayed.
  if (f.latency_ms > 0 && f.latency_path_matches(req.path)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(f.latency_ms));
  }
  // With drop_after set nothing is dropped here; the post-routing handler in install_api_routes
  // rolls instead, once the work is done.
  if (!f.drop_after && ctx.faults.roll(f.drop_share)) {
    drop_connection(req);
    return answer(503, "Conexión cortada", "ERR_DROPPED");
  }
  if (!path_is_clean(req.target)) return answer(400, "Ruta no válida", "ERR_BAD_PATH");
  // The roll comes last in the condition, so it is made only for requests whose path matches and
  // only while a failure status is set.
  if (f.fail_status != 0 && f.fail_path_matches(req.path) && ctx.faults.roll(f.fail_share)) {
    return answer(f.fail_status, injected_message(f.fail_status), "ERR_INJECTED");
  }
  // rfind with position 0 is a prefix test. Logos lie outside the prefix and the brand lookup is
  // exempted, so both still answer while sessions are refused.
  if (f.force_401 && req.path.rfind("/api/v1/", 0) == 0 && req.path != "/api/v1/brand") {
    return answer(401, "Sesión expirada", "ERR_TOKEN_EXPIRED");
  }
  return httplib::Server::HandlerResponse::Unhandled;
}

// ---- authentication ---------------------------------------------------------

UserRow authenticate(ServiceContext &ctx, const Request &req) {
  const std::string header = req.get_header_value("Authorization");
  // Seven is the length of "Bearer " with its space: a header of that size or less holds no token.
  // The scheme is compared without regard to case.
  if (header.size() <= 7 || strncasecmp(header.c_str(), "Bearer ", 7) != 0) {
    throw ApiError(401, "Falta el token de acceso", "ERR_TOKEN_MISSING");
  }
  // ctx.now() counts milliseconds while the token's times are in seconds, hence the division,
  // which issue_token makes as well.
  const auto check = jwt_verify(trim(header.substr(7)), ctx.jwt_secret, ctx.now() / 1000);
  // Expiry has its own code, so a client can tell a session that ran out from a token that was
  // never acceptable; the remaining problems share ERR_TOKEN_INVALID.
  if (check.problem == JwtProblem::Expired) {
    throw ApiError(401, "Sesión expirada", "ERR_TOKEN_EXPIRED");
  }
  if (check.problem != JwtProblem::None) {
    throw ApiError(401, "Token de acceso no válido", "ERR_TOKEN_INVALID");
  }
  const json claims = json::parse(check.claims_json);
  const auto uid = claims.find("user_id");
  if (uid == claims.end() || !uid->is_number_integer()) {
    throw ApiError(401, "Token de acceso no válido", "ERR_TOKEN_INVALID");
  }
  // The row is read anew for each request. Handlers use its permissions, apps and tenant rather
  // than the claims, so a change made after login takes effect without a new token.
  auto user = ctx.store->user_by_id(uid->get<std::int64_t>());
  const auto tenant = claims.find("tenant_id");
  // The user must still exist and still belong to the tenant the token names.
  if (!user || tenant == claims.end() || claim_text(*tenant) != user->tenant_id) {
    throw ApiError(401, "Token de acceso no válido", "ERR_TOKEN_INVALID");
  }
  // The header is optional: missing or blank means the user's own tenant. It can only confirm that
  // tenant, never select another one.
  const std::string asked_tenant = trim(req.get_header_value("X-Tenant-ID"));
  if (!asked_tenant.empty() && asked_tenant != user->tenant_id) {
    throw ApiError(403, "El tenant solicitado no corresponde a tu sesión", "ERR_TENANT_MISMATCH");
  }
  return std::move(*user);
}

std::string issue_token(ServiceContext &ctx, const UserRow &user) {
  const std::int64_t now_s = ctx.now() / 1000;
  ojson claims;
  claims["iss"] = "vxgo-service";
  claims["sub"] = std::to_string(user.id);
  claims["user_id"] = user.id;
  claims["tenant_id"] = id_json(user.tenant_id);
  claims["username"] = user.username;
  claims["display_name"] = user.display_name;
  claims["permissions"] = user.permissions;
  claims["apps"] = user.apps;
  claims["iat"] = now_s;
  // Both times are whole seconds. With a token_ttl_seconds of 3600, a token issued at second 1000
  // carries exp 4600.
  claims["exp"] = now_s + ctx.config.token_ttl_seconds;
  return jwt_sign(claims, ctx.jwt_secret);
}

void login(ServiceContext &ctx, const Request &req, Response &res) {
  const json body = parse_object_body(req, kSmallBody);
  const auto username = optional_text(body, "username");
  const auto password = optional_text(body, "password");
  if (!username) throw ApiError(400, "Falta el campo \"username\"");
  if (!password) throw ApiError(400, "Falta el campo \"password\"");
  const auto user = username->empty() ? std::nullopt : ctx.store->user_by_username(*username);
  // An unknown or empty username still costs one password check, against the decoy hash, so the
  // time taken does not tell whether the name exists. The comma expression discards that result
  // and yields false. ok is therefore true only when user holds a row, which the dereferences
  // below depend on.
  const bool ok = user ? verify_password(*password, user->password_hash)
                       : (verify_password(*password, ctx.decoy_hash()), false);
  if (!ok) throw ApiError(401, "Usuario o contraseña incorrectos", "ERR_BAD_CREDENTIALS");
  ojson answer;
  answer["access_token"] = issue_token(ctx, *user);
  answer["token_type"] = "Bearer";
  answer["expires_in"] = ctx.config.token_ttl_seconds;
  // No renewal endpoint exists, so no renewal token is handed out.
  answer["refresh_token"] = nullptr;
  answer["user_id"] = user->id;
  answer["username"] = user->username;
  answer["display_name"] = user->display_name;
  answer["tenant_id"] = id_json(user->tenant_id);
  send_json(res, 200, answer);
}

void me_permissions(ServiceContext &ctx, const Request &req, Response &res) {
  const UserRow user = authenticate(ctx, req);
  send_json(res, 200, ojson{{"permissions", user.permissions}, {"apps", user.apps}});
}

// ---- brand ------------------------------------------------------------------

std::string logo_url(ServiceContext &ctx, const std::string &asset) {
  return ctx.base_url() + "/assets/logos/" + asset + ".png";
}

void brand(ServiceContext &ctx, const Request &req, Response &res) {
  // Trimmed and lowercased before the lookup, so " Acme " is searched as "acme"; a value of spaces
  // alone counts as missing.
  const std::string slug = lower(trim(req.get_param_value("subdomain")));
  if (slug.empty()) throw ApiError(400, "Falta el parámetro \"subdomain\"");
  const auto tenant = ctx.store->tenant_by_slug(slug);
  if (!tenant) {
    throw ApiError(404, "Este ID de acceso no está registrado", "ERR_TENANT_NOT_FOUND");
  }
  ojson data;
  data["subdomain"] = tenant->slug;
  data["tenant_name"] = tenant->name;
  // A missing tenant logo is sent as an empty text, while a missing org_logo is sent as null;
  // clients have to expect both forms.
  data["tenant_logo_url"] = tenant->tenant_logo ? logo_url(ctx, *tenant->tenant_logo) : "";
  data["org_logo_url"] = tenant->org_logo ? ojson(logo_url(ctx, *tenant->org_logo)) : ojson(nullptr);
  send_json(res, 200, ojson{{"data", data}});
}

void logo(ServiceContext &ctx, const Request &req, Response &res) {
  // The name is only a key into ctx.logos; no file path is built from it.
  const auto it = ctx.logos.find(req.matches[1].str());
  if (it == ctx.logos.end()) throw ApiError(404, "Imagen no encontrada");
  res.status = 200;
  res.set_header("Cache-Control", "public, max-age=3600");
  res.set_content(it->second, "image/png");
}

// ---- sites and check-in points ---------------------------------------------

ojson site_json(const SiteRow &s) {
  ojson j;
  j["id"] = id_json(s.id);
  j["name"] = s.name;
  j["address"] = s.address ? ojson(*s.address) : ojson(nullptr);
  if (s.geofence_json) {
    // With false as the last argument, parse returns a discarded value instead of throwing. Text
    // that is not a JSON object then adds no members, and one bad row does not spoil the whole
    // site list.
    const auto members = ojson::parse(*s.geofence_json, nullptr, false);
    if (members.is_object()) {
      // The stored object's members are spread into the site itself, so its keys decide what the
      // geometry is called in the answer. face_verification_required is written afterwards, so the
      // row's value wins over a stored member of that name.
      for (const auto &item : members.items()) j[item.key()] = item.value();
    }
  } else {
    j["geofence"] = nullptr;
  }
  j["face_verification_required"] = s.face_verification_required;
  return j;
}

SiteRow require_site(ServiceContext &ctx, const UserRow &user, const std::string &site_id) {
  // The search is limited to the user's tenant, so a site of another tenant is answered with 404.
  // A site of the same tenant that the user may not use gives 403.
  auto site = ctx.store->site(user.tenant_id, site_id);
  if (!site) throw ApiError(404, "Sitio no encontrado", "ERR_SITE_NOT_FOUND");
  if (!ctx.store->may_use_site(user, site->id)) {
    throw ApiError(403, "No tienes asignado este sitio", "ERR_SITE_NOT_ASSIGNED");
  }
  return std::move(*site);
}

std::vector<Geofence> fences_of(const SiteRow &site) {
  // A site without stored geofences gives an empty list, which check_in takes as no restriction on
  // position.
  if (!site.geofence_json) return {};
  return read_site_geofences(json::parse(*site.geofence_json, nullptr, false));
}

void my_sites(ServiceContext &ctx, const Request &req, Response &res) {
  const UserRow user = authenticate(ctx, req);
  ojson data = ojson::array();
  for (const auto &s : ctx.store->sites_for(user)) data.push_back(site_json(s));
  send_json(res, 200, ojson{{"data", data}});
}

void check_in_points(ServiceContext &ctx, const Request &req, Response &res) {
  const UserRow user = authenticate(ctx, req);
  const SiteRow site = require_site(ctx, user, req.matches[1].str());
  ojson data = ojson::array();
  for (const auto &p : ctx.store->check_in_points(user.tenant_id, site.id)) {
    ojson j;
    j["id"] = id_json(p.id);
    j["site_id"] = id_json(p.site_id);
    j["name"] = p.name;
    j["lat"] = p.lat;
    j["lng"] = p.lng;
    if (p.radius_meters) j["radius_meters"] = *p.radius_meters;
    data.push_back(j);
  }
  send_json(res, 200, ojson{{"data", data}});
}

double coordinate_param(const Request &req, const char *name, double limit) {
  if (!req.has_param(name)) {
    throw ApiError(400, std::string("Falta el parámetro \"") + name + "\"");
  }
  const std::string text = req.get_param_value(name);
  char *end = nullptr;
  // For an empty text strtod is not called and end stays null, so the condition below must test
  // text.empty() before it reads *end.
  const double v = text.empty() ? NAN : std::strtod(text.c_str(), &end);
  // The whole text must be one number: "12abc" stops at the "a" and is refused. isfinite refuses
  // "nan" and "inf", which strtod accepts, and the limit refuses a latitude of 90.5.
  if (text.empty() || *end != '\0' || !std::isfinite(v) || std::fabs(v) > limit) {
    throw ApiError(400, std::string("El parámetro \"") + name + "\" no es una coordenada válida");
  }
  return v;
}

void geofence_status(ServiceContext &ctx, const Request &req, Response &res) {
  const UserRow user = authenticate(ctx, req);
  const double lat = coordinate_param(req, "lat", 90);
  const double lng = coordinate_param(req, "lng", 180);
  const SiteRow site = require_site(ctx, user, req.matches[1].str());
  const auto verdict = judge_position(fences_of(site), {lat, lng});
  ojson data;
  data["inside"] = verdict.inside;
  data["has_geofences"] = verdict.has_geofences;
  data["geofence_name"] = verdict.name ? ojson(*verdict.name) : ojson(nullptr);
  send_json(res, 200, ojson{{"data", data}});
}

// ---- attendance records -----------------------------------------------------

// Without a face model, the verdict follows the enrolment state and the
// device's liveness report; the scores only mark the two outcomes.
void judge_face(ServiceContext &ctx, const UserRow &user, RecordRow &record) {
  // Called only for a check-in with a selfie. It never refuses: the outcome is only noted in the
  // record.
  const auto enrolment = ctx.store->face_enrollment(user.id);
  const bool approved = enrolment && enrolment->validation_status == "approved";
  // True needs both an approved enrolment and a positive liveness report; a missing report counts
  // as false. Without an approved enrolment the match score is left untouched.
  record.face_verified = approved && record.liveness_passed.value_or(false);
  if (approved) record.face_match_score = *record.face_verified ? 0.93 : 0.41;
}

// The moment a device reports for a check-in or check-out is taken when it
// lies in the window the service accepts; outside it, the device's clock or
// the payload is wrong, and a worker's hours would land on the wrong day.
void require_plausible_moment(ServiceContext &ctx, UnixMs at) {
  const UnixMs now = ctx.now();
  // Both ends of the window are accepted. ctx.now() is read once, so both are measured from the
  // same moment.
  if (at <= now + ctx.config.max_ahead_ms && at >= now - ctx.config.max_age_ms) return;
  const auto minutes_ahead = ctx.config.max_ahead_ms / 60000;
  // Whole hours, used only in the message: a limit of 48 hours reads "2 días", one of 36 reads "36
  // horas".
  const auto hours_behind = ctx.config.max_age_ms / 3600000;
  // A worker reads "31 días" more easily than "744 horas".
  const std::string behind = hours_behind % 24 == 0
                                 ? std::to_string(hours_behind / 24) + " días"
                                 : std::to_string(hours_behind) + " horas";
  throw ApiError(422,
                 "La hora del registro está fuera del rango aceptado: como máximo " +
                     std::to_string(minutes_ahead) + " minutos después y " + behind +
                     " antes de la hora del servicio. Revisa la hora del dispositivo.",
                 "ERR_TIME_OUT_OF_RANGE");
}

// The same hours must not be paid twice: a stay may not share time with
// another recorded stay of the worker, on any site. Stays sent out of order
// are fine as long as they do not.
void require_no_overlap(ServiceContext &ctx, const RecordRow &stay,
                        std::optional<UnixMs> check_out_at) {
  // check_in passes no end because the stay is still open; check_out passes the end it is about to
  // store.
  if (ctx.store->overlapping_stay(stay.tenant_id, stay.user_id, stay.check_in_at, check_out_at,
                                  ctx.now(), stay.id)) {
    throw ApiError(422, kStayOverlap, "ERR_STAY_OVERLAP");
  }
}

void check_in(ServiceContext &ctx, const Request &req, Response &res) {
  const UserRow user = authenticate(ctx, req);
  const CheckInBody in = read_check_in_body(parse_object_body(req, kLargeBody));
  RecordRow record = in.record;
  // Tenant and user are set from the session, replacing whatever the body reader left there, so
  // nobody can check in for someone else.
  record.tenant_id = user.tenant_id;
  record.user_id = user.id;
  const auto &location = in.location;
  const auto &qr_token = in.qr_token;

  // Stays 201 for a new record; the lambda changes it to 200 when the client id was already
  // stored.
  int status = 201;
  // The search for an earlier record, the checks and the insert share one transaction, so they
  // belong to the same unit of work as the row written. An ApiError thrown inside leaves before
  // insert_record is reached.
  ctx.store->transaction([&] {
    // A repeated client id is the same check-in sent again (a retry after a
    // lost answer, or the outbox replaying): answer with what was stored,
    // whatever has changed since (an expired QR code, a closed stay).
    if (auto earlier = ctx.store->record_by_client_id(user.tenant_id, user.id, record.client_id)) {
      record = *earlier;
      status = 200;
      return;
    }
    // Placed after the repeat check on purpose: a retry that arrives later than max_age_ms still
    // gets its stored record instead of a 422.
    require_plausible_moment(ctx, record.check_in_at);
    const SiteRow site = require_site(ctx, user, record.site_id);
    record.site_id = site.id;
    if (record.check_in_point_id) {
      const auto point = ctx.store->check_in_point(user.tenant_id, *record.check_in_point_id);
      if (!point) throw ApiError(404, "Punto de registro no encontrado", "ERR_POINT_NOT_FOUND");
      // The point was looked up by tenant only, so it may belong to another site of that tenant.
      if (point->site_id != site.id) {
        throw ApiError(422, "El punto de registro no pertenece a este sitio",
                       "ERR_POINT_NOT_IN_SITE");
      }
    }
    if (record.method == "qr_code") {
      // The code proves presence at the moment of the check-in, which may
      // have been queued offline long before it arrives here: the code of
      // that moment's step, or of the one just before it (a worker may scan
      // in the last second of a step and confirm a moment later).
      const std::int64_t step = rotating_step(record.check_in_at);
      // The step comes from check_in_at, not from the time of arrival. For a check-in in step 100
      // the codes of steps 100 and 99 pass, and that of 101 does not. qr_token must be set
      // whenever the method is "qr_code", since it is dereferenced here.
      const bool valid =
          constant_time_equal(*qr_token, rotating_code_for_step(ctx.config.qr_secret, step)) ||
          constant_time_equal(*qr_token, rotating_code_for_step(ctx.config.qr_secret, step - 1));
      if (!valid) {
        throw ApiError(422, "El código QR venció o no es válido. Escanea el código actual.",
                       "ERR_QR_TOKEN_INVALID");
      }
    } else {
      // Every method other than "qr_code" is judged by position. A location is demanded only when
      // the site has fences, so a site without them accepts a check-in that carries none.
      const auto fences = fences_of(site);
      if (!fences.empty()) {
        if (!location) {
          throw ApiError(422, "Se necesita tu ubicación para registrar asistencia en este sitio",
                         "ERR_LOCATION_REQUIRED");
        }
        if (!judge_position(fences, *location).inside) {
          throw ApiError(422, kOutsideGeofence, "ERR_OUTSIDE_GEOFENCE");
        }
      }
    }
    // Comes after the repeat check, because a resent check-in would otherwise meet its own open
    // record and be answered with 409.
    if (ctx.store->open_record(user.tenant_id, user.id)) {
      throw ApiError(409, kOpenEntry, "ERR_OPEN_RECORD");
    }
    require_no_overlap(ctx, record, std::nullopt);
    if (in.selfie) judge_face(ctx, user, record);
    // The stored row replaces the local one, so the answer shows what was saved.
    record = ctx.store->insert_record(record, ctx.now());
  });
  send_json(res, status, ojson{{"data", record_json(record)}});
}

void check_out(ServiceContext &ctx, const Request &req, Response &res) {
  const UserRow user = authenticate(ctx, req);
  const CheckOutBody out = read_check_out_body(parse_object_body(req, kSmallBody));
  const std::string &record_id = out.record_id;
  const UnixMs check_out_at = out.check_out_at;
  // One shared error for a malformed id, a missing record and another worker's record, so the
  // answers cannot be told apart.
  const auto not_found = ApiError(404, "Registro no encontrado", "ERR_RECORD_NOT_FOUND");
  // Eighteen digits are at most 999,999,999,999,999,999, which fits a 64-bit integer, so stoll
  // below cannot overflow.
  if (record_id.size() > 18 || record_id.find_first_not_of("0123456789") != std::string::npos) {
    throw not_found;
  }
  RecordRow record;
  ctx.store->transaction([&] {
    auto found = ctx.store->record_by_id(std::stoll(record_id));
    // Someone else's record is answered like a missing one.
    if (!found || found->tenant_id != user.tenant_id || found->user_id != user.id) throw not_found;
    record = *found;
    // Tested before "closed" so that a voided record is reported as an error rather than returned
    // as a finished stay.
    if (record.status == "voided") {
      throw ApiError(422, "Este registro fue anulado y no admite check-out", "ERR_RECORD_VOIDED");
    }
    // Already closed: the same check-out sent again; the first one stands.
    if (record.status == "closed") return;
    // Only a record that is still to be closed gets here; the time in a repeated check-out is not
    // judged at all.
    require_plausible_moment(ctx, check_out_at);
    // Equal times pass, so a stay of zero length is allowed.
    if (check_out_at < record.check_in_at) {
      throw ApiError(422, "La hora de salida es anterior a la de entrada",
                     "ERR_CHECK_OUT_BEFORE_CHECK_IN");
    }
    require_no_overlap(ctx, record, check_out_at);
    record = ctx.store->close_record(record.id, check_out_at, ctx.now());
  });
  send_json(res, 200, ojson{{"data", record_json(record)}});
}

std::optional<UnixMs> time_param(const Request &req, const char *name) {
  if (!req.has_param(name)) return std::nullopt;
  // A "+hh:mm" zone sent without percent-encoding arrives as a space; an ISO
  // 8601 time has no other place for one.
  std::string text = req.get_param_value(name);
  // "08:00:00 02:00" becomes "08:00:00+02:00" again before parsing.
  std::replace(text.begin(), text.end(), ' ', '+');
  const auto ms = parse_iso8601(text);
  if (!ms) {
    throw ApiError(400, std::string("El parámetro \"") + name +
                            "\" debe ser una fecha y hora ISO 8601 con zona");
  }
  return ms;
}

void my_records(ServiceContext &ctx, const Request &req, Response &res) {
  const UserRow user = authenticate(ctx, req);
  const auto from = time_param(req, "from");
  const auto to = time_param(req, "to");
  // Equal bounds are allowed, and either one may be missing, which leaves that side open.
  if (from && to && *from > *to) {
    throw ApiError(400, "El parámetro \"from\" es posterior a \"to\"");
  }
  int limit = kDefaultHistoryLimit;
  if (req.has_param("limit")) {
    const std::string text = req.get_param_value("limit");
    char *end = nullptr;
    const long v = text.empty() ? 0 : std::strtol(text.c_str(), &end, 10);
    // Values out of range are refused, not cut to the limit: "0", "1001" and "20x" all give 400. A
    // number too large for long makes strtol return LONG_MAX, which fails the upper bound as well.
    if (text.empty() || *end != '\0' || v < 1 || v > kMaxHistoryLimit) {
      throw ApiError(400, "El parámetro \"limit\" debe estar entre 1 y " +
                              std::to_string(kMaxHistoryLimit));
    }
    limit = static_cast<int>(v);
  }
  ojson data = ojson::array();
  for (const auto &r : ctx.store->history(user.tenant_id, user.id, from, to, limit)) {
    data.push_back(record_json(r));
  }
  send_json(res, 200, ojson{{"data", data}});
}

// ---- face enrolment ---------------------------------------------------------

ojson face_status_json(const std::optional<FaceEnrollmentRow> &row) {
  // Without a row the same fields are sent, with enrolled false, null details and "not_enrolled",
  // so a client reads one shape in both cases.
  ojson j;
  j["enrolled"] = row.has_value();
  j["model"] = row ? ojson(row->model) : ojson(nullptr);
  j["consent_at"] = row ? ojson(format_iso8601(row->consent_at)) : ojson(nullptr);
  j["validation_status"] = row ? row->validation_status : "not_enrolled";
  return j;
}

void face_status(ServiceContext &ctx, const Request &req, Response &res) {
  const UserRow user = authenticate(ctx, req);
  send_json(res, 200, ojson{{"data", face_status_json(ctx.store->face_enrollment(user.id))}});
}

void face_enroll(ServiceContext &ctx, const Request &req, Response &res) {
  const UserRow user = authenticate(ctx, req);
  const json body = parse_object_body(req, kLargeBody);
  const auto consent = optional_bool(body, "consent");
  // A missing answer is a malformed request (400); an explicit false is refused later with 422,
  // once the rest of the body has proved well formed.
  if (!consent) throw ApiError(400, "Falta el campo \"consent\"");
  const UnixMs consent_at = require_time(body, "consent_at");
  const auto photos = body.find("photos_base64");
  if (photos == body.end() || photos->is_null()) {
    throw ApiError(400, "Falta el campo \"photos_base64\"");
  }
  if (!photos->is_array()) throw ApiError(400, "El campo \"photos_base64\" debe ser una lista");
  if (photos->empty() || photos->size() > kMaxPhotos) {
    throw ApiError(400, "El campo \"photos_base64\" debe tener entre 1 y " +
                            std::to_string(kMaxPhotos) + " fotos");
  }
  for (const auto &p : *photos) {
    // Every photo is decoded only to check it: a non-text element, bad Base64 or an empty result
    // refuses the whole enrolment before anything is saved.
    const auto bytes = p.is_string() ? base64_decode(p.get<std::string>()) : std::nullopt;
    if (!bytes || bytes->empty()) {
      throw ApiError(400, "Cada elemento de \"photos_base64\" debe ser una foto en Base64");
    }
  }
  if (!*consent) {
    throw ApiError(422, "Se necesita tu consentimiento para registrar tu rostro",
                   "ERR_CONSENT_REQUIRED");
  }
  // The photographs themselves are not kept: only that an enrolment exists.
  FaceEnrollmentRow row{user.id, "vxface-2", consent_at, "approved",
                        static_cast<int>(photos->size())};
  // The row is saved as "approved" at once, the status judge_face looks for, so the next check-in
  // with a selfie can already be verified.
  ctx.store->save_face_enrollment(row, ctx.now());
  send_json(res, 201, ojson{{"data", face_status_json(row)}});
}

void face_delete(ServiceContext &ctx, const Request &req, Response &res) {
  const UserRow user = authenticate(ctx, req);
  // Deleting what is not there leaves the same state: not an error.
  ctx.store->delete_face_enrollment(user.id);
  send_json(res, 200, ojson{{"data", face_status_json(std::nullopt)}});
}

}  // namespace

// The lambdas below keep ctx by reference, so it must outlive the server.
void install_api_routes(httplib::Server &server, ServiceContext &ctx) {
  server.set_payload_max_length(kLargeBody);
  server.set_pre_routing_handler(
      [&ctx](const Request &req, Response &res) { return before_routing(ctx, req, res); });
  server.set_error_handler([](const Request &, Response &res) { fill_empty_error(res); });
  // The answer a client never gets although the work was done: what a crash
  // or a lost network between service and device looks like to the client.
  server.set_post_routing_handler([&ctx](const Request &req, Response &) {
    const FaultSwitches f = ctx.faults.get();
    if (f.drop_after && ctx.faults.roll(f.drop_share)) drop_connection(req);
  });
  server.set_exception_handler([](const Request &req, Response &res, std::exception_ptr ep) {
    // Rethrowing is the way to reach the message inside an exception_ptr. The details go to
    // stderr, and the client gets only a general text with status 500.
    try {
      if (ep) std::rethrow_exception(ep);
    } catch (const std::exception &e) {
      std::fprintf(stderr, "vxgo-service: %s %s failed: %s\n", req.method.c_str(),
                   req.path.c_str(), e.what());
    } catch (...) {
    }
    send_error(res, 500, "Error del servidor");
  });
  // Runs once each answer is written.
  server.set_logger([log = ctx.log_requests](const Request &req, const Response &res) {
    // log is a copy taken at installation, so changing ctx.log_requests later has no effect. The
    // closing step below runs whether or not requests are logged.
    if (log) {
      std::fprintf(stderr, "vxgo-service: %s %s -> %d\n", req.method.c_str(), req.path.c_str(),
                   res.status);
    }
    close_after_answer(req, res);
  });

  // Adapts a plain handler function to the server's signature and wraps it in guarded. The
  // function pointer is copied into the inner lambda because bind's parameter is gone by the time
  // a request arrives.
  const auto bind = [&ctx](void (*handler)(ServiceContext &, const Request &, Response &)) {
    return guarded([&ctx, handler](const Request &req, Response &res) { handler(ctx, req, res); });
  };
  // Matches exactly one path segment, which the handlers read as matches[1]. httplib matches the
  // decoded path, so this depends on path_is_clean having refused encoded slashes first.
  const std::string seg = "([^/]+)";
  server.Post("/api/v1/platform-administration/auth/login", bind(login));
  server.Get("/api/v1/platform-administration/me/permissions", bind(me_permissions));
  server.Get("/api/v1/brand", bind(brand));
  server.Get(R"(/assets/logos/([a-z0-9-]+)\.png)", bind(logo));
  server.Get("/api/v1/attendance/sites/mine", bind(my_sites));
  server.Get("/api/v1/attendance/sites/" + seg + "/check-in-points", bind(check_in_points));
  server.Get("/api/v1/attendance/sites/" + seg + "/geofences/status", bind(geofence_status));
  server.Post("/api/v1/attendance/records/check-in", bind(check_in));
  server.Post("/api/v1/attendance/records/check-out", bind(check_out));
  server.Get("/api/v1/attendance/records/mine", bind(my_records));
  server.Post("/api/v1/attendance/face/enroll", bind(face_enroll));
  server.Get("/api/v1/attendance/face/status", bind(face_status));
  server.Delete("/api/v1/attendance/face/enrollment", bind(face_delete));
}

}  // namespace vxgo::service
