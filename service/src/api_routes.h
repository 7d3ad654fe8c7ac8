#pragma once

namespace httplib {
class Server;
}

namespace vxgo::service {

struct ServiceContext;

// The /api/v1/ contract, the logo images and the fault switches in front of them.
void install_api_routes(httplib::Server &server, ServiceContext &ctx);

// The plain-HTTP control API on 127.0.0.1: fault switches and inspection.
void install_control_routes(httplib::Server &server, ServiceContext &ctx);

}  // namespace vxgo::service
