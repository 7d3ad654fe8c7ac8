#include "api_routes.h"

#include "crypto.h"
#include "http_common.h"
#include "service_context.h"

#include <unistd.h>

namespace vxgo::service {
namespace {

using json = nlohmann::json;
using httplib::Request;
using httplib::Response;

// The listener is bound to 127.0.0.1; checking Host as well keeps a web page
// from reaching it through a DNS name rebound to loopback.
bool loopback_host_header(const Request &req) {
  std::string host = req.get_header_value("Host");
  if (host.empty()) return true;  // HTTP/1.0 clients on this machine
  if (host.front() == '[') {
    host = host.substr(0, host.find(']') + 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

void apply(ServiceContext &ctx, const FaultSwitches &f, Response &res) {
  try {
    ctx.apply_faults(f);
  } catch (const std::runtime_error &e) {
    throw ApiError(409, e.what());
  }
  send_json(res, 200, to_json(ctx.faults.get()));
}

}  // namespace

void install_control_routes(httplib::Server &server, ServiceContext &ctx) {
  server.set_pre_routing_handler([&ctx](const Request &req, Response &res) {
    const auto refused = [&](const char *message) {
      send_error(res, 403, message);
      res.set_header("Connection", "close");
      return httplib::Server::HandlerResponse::Handled;
    };
    if (!loopback_host_header(req)) return refused("the control API answers loopback host names only");
    if (refuse_unframed_body(req, res)) return httplib::Server::HandlerResponse::Handled;
    // A page in a local browser can send simple requests here but cannot
    // know the token, nor add the header without a preflight we never allow.
    if (!constant_time_equal(req.get_header_value(kControlTokenHeader), ctx.config.control_token)) {
      return refused("the control API needs the X-Control-Token header printed at start");
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server.set_error_handler([](const Request &, Response &res) { fill_empty_error(res); });
  server.set_payload_max_length(64 * 1024);
  // One request per connection: an answer given before the body was read
  // (a refusal) then also ends the connection, and the body is never taken
  // for a next request. Its clients are scripts and tests, not a hot path.
  server.set_keep_alive_max_count(1);

  server.Get("/health", guarded([&ctx](const Request &, Response &res) {
               send_json(res, 200,
                         ojson{{"status", "ok"},
                               {"url", ctx.base_url()},
                               {"ca", ctx.tls.ca_cert.string()},
                               {"control", ctx.control_url()},
                               {"offline", ctx.faults.get().offline},
                               {"pid", static_cast<long>(::getpid())}});
             }));

  server.Get("/faults", guarded([&ctx](const Request &, Response &res) {
               send_json(res, 200, to_json(ctx.faults.get()));
             }));

  server.Put("/faults", guarded([&ctx](const Request &req, Response &res) {
               const json body = parse_object_body(req, 64 * 1024);
               FaultSwitches merged;
               try {
                 merged = merge_faults(ctx.faults.get(), body);
               } catch (const std::invalid_argument &e) {
                 throw ApiError(400, e.what());
               }
               apply(ctx, merged, res);
             }));

  server.Post("/faults/reset", guarded([&ctx](const Request &, Response &res) {
                apply(ctx, FaultSwitches{}, res);
              }));

  // What the service holds, for tests that must know, for example, that a
  // client id reached it exactly once.
  server.Get("/records", guarded([&ctx](const Request &req, Response &res) {
               std::optional<std::string> client_id;
               std::optional<std::int64_t> user_id;
               if (req.has_param("client_id")) client_id = req.get_param_value("client_id");
               if (req.has_param("username")) {
                 const auto user = ctx.store->user_by_username(req.get_param_value("username"));
                 user_id = user ? user->id : -1;
               }
               ojson data = ojson::array();
               for (const auto &r : ctx.store->records(client_id, user_id, 10000)) {
                 data.push_back(record_json(r));
               }
               send_json(res, 200, ojson{{"count", data.size()}, {"data", data}});
             }));

  server.Post(R"(/records/(\d{1,18})/void)", guarded([&ctx](const Request &req, Response &res) {
                const auto record = ctx.store->void_record(std::stoll(req.matches[1].str()));
                if (!record) throw ApiError(404, "no such record");
                send_json(res, 200, ojson{{"data", record_json(*record)}});
              }));

  server.Get("/requests", guarded([&ctx](const Request &, Response &res) {
               long total = 0;
               const auto counts = ctx.requests.snapshot(total);
               ojson by_route = ojson::object();
               for (const auto &[route, n] : counts) by_route[route] = n;
               send_json(res, 200, ojson{{"total", total}, {"by_route", by_route}});
             }));

  server.Post("/requests/reset", guarded([&ctx](const Request &, Response &res) {
                ctx.requests.reset();
                send_json(res, 200, ojson{{"total", 0}});
              }));
}

}  // namespace vxgo::service
