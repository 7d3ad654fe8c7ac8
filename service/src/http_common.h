#pragma once

// Shared by the API and control listeners. Includes httplib: only .cpp files
// that register routes include this header.

#include "httplib_ssl.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <stdexcept>
#include <string>

namespace vxgo::service {

using ojson = nlohmann::ordered_json;

// A refusal of the client's request: becomes a JSON answer with "message"
// (and "code" when there is one).
struct ApiError : std::runtime_error {
  ApiError(int status, std::string message, std::string code = {})
      : std::runtime_error(message), status(status), message(std::move(message)),
        code(std::move(code)) {}
  int status;
  std::string message;
  std::string code;
};

void send_json(httplib::Response &res, int status, const ojson &body);
void send_error(httplib::Response &res, int status, const std::string &message,
                const std::string &code = {});
// Fills an empty error answer (unknown route, body too large ...) with a
// JSON "message", so that every error the service gives is JSON.
void fill_empty_error(httplib::Response &res);

// Runs a handler, turning ApiError into its answer and anything unexpected
// into a logged 500.
httplib::Server::Handler guarded(std::function<void(const httplib::Request &, httplib::Response &)> h);

// Answers a request whose body is compressed or chunked (411 or 415, closing
// the connection) and returns true. Called before routing, so such a body is
// never read: its size is unknown until it has been inflated or reassembled
// in memory, before anyone has been authenticated.
bool refuse_unframed_body(const httplib::Request &req, httplib::Response &res);

// Ends the request's connection when its answer says "Connection: close";
// called once the answer is written (from the listener's logger). Nothing the
// client sent after the request head (an unread body above all) is then read
// and taken for a next request. On the TLS listener; the plain control
// listener serves one request per connection anyway.
void close_after_answer(const httplib::Request &req, const httplib::Response &res);

// Cuts the request's TCP connection so that no answer at all arrives.
void drop_connection(const httplib::Request &req);

// Ids that are all digits go out as JSON numbers, others as text: the client
// takes both, and the demo data uses both.
ojson id_json(const std::string &id);

ojson record_json(const RecordRow &r);

// Parses a JSON object body; ApiError 400 for anything else.
nlohmann::json parse_object_body(const httplib::Request &req, std::size_t max_bytes);

// Member readers that answer 400 with a message naming the member.
std::string require_text(const nlohmann::json &obj, const char *key);
std::optional<std::string> optional_text(const nlohmann::json &obj, const char *key);
// Text or integer, as the client may send ids either way.
std::string require_id(const nlohmann::json &obj, const char *key);
std::optional<std::string> optional_id(const nlohmann::json &obj, const char *key);
std::optional<bool> optional_bool(const nlohmann::json &obj, const char *key);
UnixMs require_time(const nlohmann::json &obj, const char *key);

}  // namespace vxgo::service
