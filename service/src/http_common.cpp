/*
 * Builds JSON answers and reads JSON requests for the HTTP handlers. A handler wrapped by guarded
 * can call parse_object_body and then the require_ and optional_ readers without checking for
 * errors, since they throw ApiError and guarded turns it into an answer through send_error.
 * Connections are ended by shutting down the socket beneath the TLS session: refuse_unframed_body
 * only sets a "Connection: close" header, and close_after_answer acts on it once the answer is
 * written.
 */
#include "http_common.h"

#include "iso_time.h"

#include <openssl/ssl.h>
#include <strings.h>
#include <sys/socket.h>

#include <cstdio>

namespace vxgo::service {

void send_json(httplib::Response &res, int status, const ojson &body) {
  res.status = status;
  // Invalid UTF-8 is replaced rather than left to the default handler, which throws. guarded calls
  // this from its catch blocks too, where such an exception would escape.
  res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                  "application/json; charset=utf-8");
}

void send_error(httplib::Response &res, int status, const std::string &message,
                const std::string &code) {
  ojson body = ojson::object();
  if (!code.empty()) body["code"] = code;
  body["message"] = message;
  send_json(res, status, body);
}

void fill_empty_error(httplib::Response &res) {
  // An answer that already has a body keeps it, so a handler's own message isn't overwritten by
  // these general ones.
  if (res.status < 400 || !res.body.empty()) return;
  switch (res.status) {
    case 400: send_error(res, 400, "Solicitud no válida"); break;
    case 404: send_error(res, 404, "Recurso no encontrado"); break;
    case 405: send_error(res, 405, "Método no permitido"); break;
    case 413: send_error(res, 413, "La solicitud es demasiado grande"); break;
    case 414: send_error(res, 414, "La dirección es demasiado larga"); break;
    default:
      send_error(res, res.status, res.status >= 500 ? "Error del servidor" : "Solicitud rechazada");
  }
}

// ApiError is itself a std::exception, so its catch must stand first or refusals would turn into
// 500s. The text of an unexpected exception goes to the log only, and the client gets a general
// message.
httplib::Server::Handler guarded(
    std::function<void(const httplib::Request &, httplib::Response &)> h) {
  return [h = std::move(h)](const httplib::Request &req, httplib::Response &res) {
    try {
      h(req, res);
    } catch (const ApiError &e) {
      send_error(res, e.status, e.message, e.code);
    } catch (const std::exception &e) {
      std::fprintf(stderr, "vxgo-service: %s %s failed: %s\n", req.method.c_str(),
                   req.path.c_str(), e.what());
      send_error(res, 500, "Error del servidor");
    }
  };
}

bool refuse_unframed_body(const httplib::Request &req, httplib::Response &res) {
  const auto refuse = [&](int status, const char *message, const char *code) {
    send_error(res, status, message, code);
    // The body stays unread: it must not be taken for a next request.
    res.set_header("Connection", "close");
    return true;
  };
  if (req.has_header("Transfer-Encoding")) {
    return refuse(411, "La solicitud debe indicar su tamaño con Content-Length",
                  "ERR_LENGTH_REQUIRED");
  }
  // "identity" means no encoding at all, so it passes, in upper or lower case.
  if (req.has_header("Content-Encoding") &&
      strcasecmp(req.get_header_value("Content-Encoding").c_str(), "identity") != 0) {
    return refuse(415, "El servicio no acepta cuerpos comprimidos (Content-Encoding)",
                  "ERR_CONTENT_ENCODING");
  }
  return false;
}

void close_after_answer(const httplib::Request &req, const httplib::Response &res) {
  // ssl is null on a connection without TLS, which is then left alone. The comparison is exact and
  // matches the lower-case "close" that refuse_unframed_body sets.
  if (req.ssl == nullptr || res.get_header_value("Connection") != "close") return;
  const int fd = SSL_get_fd(req.ssl);
  // The answer is out; the listener's next read sees the end of the stream
  // and closes the connection instead of reading on.
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

void drop_connection(const httplib::Request &req) {
  if (req.ssl == nullptr) return;
  const int fd = SSL_get_fd(req.ssl);
  // Shutting the socket down (rather than closing it) leaves the descriptor
  // to httplib, which closes it when its write fails.
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

// An id becomes a number only if the number prints back as the same text: "42" goes out as 42,
// while "007" stays text because its zeros would be lost. The limit of 15 digits keeps the value
// below 2^53, so a client that reads numbers as doubles still gets it exactly, and stoll can't
// overflow.
ojson id_json(const std::string &id) {
  const bool digits = !id.empty() && id.size() <= 15 &&
                      (id.size() == 1 || id[0] != '0') &&
                      id.find_first_not_of("0123456789") == std::string::npos;
  if (digits) return std::stoll(id);
  return id;
}

ojson record_json(const RecordRow &r) {
  ojson j;
  j["id"] = r.id;
  j["client_id"] = r.client_id;
  j["tenant_id"] = id_json(r.tenant_id);
  j["user_id"] = r.user_id;
  j["site_id"] = id_json(r.site_id);
  // Always text: the client reads this member as text only.
  j["check_in_point_id"] = r.check_in_point_id ? ojson(*r.check_in_point_id) : ojson(nullptr);
  j["check_in_method"] = r.method;
  j["check_in_at"] = format_iso8601(r.check_in_at);
  j["check_out_at"] = r.check_out_at ? ojson(format_iso8601(*r.check_out_at)) : ojson(nullptr);
  // A location needs both coordinates; with just one of them the member is null.
  if (r.lat && r.lon) {
    j["check_in_location"] = ojson{{"lat", *r.lat}, {"lon", *r.lon}};
  } else {
    j["check_in_location"] = nullptr;
  }
  j["status"] = r.status;
  j["received_at"] = format_iso8601(r.received_at);
  j["check_out_received_at"] =
      r.check_out_received_at ? ojson(format_iso8601(*r.check_out_received_at)) : ojson(nullptr);
  j["received_late"] = r.received_late;
  // Unlike the nullable members above, these are left out altogether when there is no face result,
  // and a score or liveness value without one is not sent.
  if (r.face_verified) {
    j["face_verified"] = *r.face_verified;
    if (r.face_match_score) j["face_match_score"] = *r.face_match_score;
    if (r.liveness_passed) j["liveness_passed"] = *r.liveness_passed;
  }
  return j;
}

// The size is checked before parsing, so an oversized body costs no parsing work; a body of
// exactly max_bytes is accepted.
nlohmann::json parse_object_body(const httplib::Request &req, std::size_t max_bytes) {
  if (req.body.size() > max_bytes) {
    throw ApiError(413, "La solicitud es demasiado grande");
  }
  if (req.body.empty()) throw ApiError(400, "Falta el cuerpo JSON de la solicitud");
  // The last argument turns exceptions off, so bad JSON comes back as a discarded value. A thrown
  // parse error would reach guarded as an unexpected failure and be answered with 500 instead of
  // 400.
  auto body = nlohmann::json::parse(req.body, nullptr, false);
  if (body.is_discarded()) throw ApiError(400, "El cuerpo de la solicitud no es JSON válido");
  if (!body.is_object()) throw ApiError(400, "El cuerpo de la solicitud debe ser un objeto JSON");
  return body;
}

namespace {

// Null counts as absent, so the optional readers accept it and the required ones report the field
// as missing.
const nlohmann::json *present(const nlohmann::json &obj, const char *key) {
  const auto it = obj.find(key);
  return it == obj.end() || it->is_null() ? nullptr : &*it;
}

[[noreturn]] void missing(const char *key) {
  throw ApiError(400, std::string("Falta el campo \"") + key + "\"");
}

[[noreturn]] void wrong_type(const char *key, const char *what) {
  throw ApiError(400, std::string("El campo \"") + key + "\" debe ser " + what);
}

}  // namespace

// Returns nullopt only for an absent or null member; a wrong type is still refused. An empty
// string is returned as it is, and require_text is the one that rejects it.
std::optional<std::string> optional_text(const nlohmann::json &obj, const char *key) {
  const auto *v = present(obj, key);
  if (!v) return std::nullopt;
  if (!v->is_string()) wrong_type(key, "texto");
  return v->get<std::string>();
}

std::string require_text(const nlohmann::json &obj, const char *key) {
  auto v = optional_text(obj, key);
  if (!v) missing(key);
  if (v->empty()) throw ApiError(400, std::string("El campo \"") + key + "\" está vacío");
  return *v;
}

// Both forms end up as the same text: 42 and "42" each give "42". A number written with a
// fraction, such as 42.0, is not an integer and is refused.
std::optional<std::string> optional_id(const nlohmann::json &obj, const char *key) {
  const auto *v = present(obj, key);
  if (!v) return std::nullopt;
  if (v->is_string()) {
    auto s = v->get<std::string>();
    if (s.empty()) throw ApiError(400, std::string("El campo \"") + key + "\" está vacío");
    return s;
  }
  if (v->is_number_integer()) return std::to_string(v->get<std::int64_t>());
  // wrong_type doesn't return, which is why no value follows here.
  wrong_type(key, "texto o número entero");
}

std::string require_id(const nlohmann::json &obj, const char *key) {
  auto v = optional_id(obj, key);
  // missing doesn't return either, so the dereference below is reached only with a value.
  if (!v) missing(key);
  return *v;
}

std::optional<bool> optional_bool(const nlohmann::json &obj, const char *key) {
  const auto *v = present(obj, key);
  if (!v) return std::nullopt;
  if (!v->is_boolean()) wrong_type(key, "booleano");
  return v->get<bool>();
}

// Going through require_text gives absent, empty and non-text members their own messages; only the
// date format is left to judge here.
UnixMs require_time(const nlohmann::json &obj, const char *key) {
  const auto text = require_text(obj, key);
  const auto ms = parse_iso8601(text);
  if (!ms) {
    throw ApiError(400, std::string("El campo \"") + key +
                            "\" debe ser una fecha y hora ISO 8601 con zona");
  }
  return *ms;
}

}  // namespace vxgo::service
