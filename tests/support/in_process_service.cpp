/*
 * Runs the service inside the test process and steers its faults over HTTP, as an outside client
 * would. The constructor configures and starts it, so its URLs can be used as soon as the object
 * exists. Fault changes go to the control URL with the service's token, and a refusal becomes an
 * exception.
 */
#include "support/in_process_service.h"

#include "httplib_ssl.h"
#include "service.h"

#include <csignal>
#include <stdexcept>

namespace vxgo::test {

namespace {

// The in-process service writes to sockets the client may already have
// closed; that must end one write, not the test run.
const bool kSigpipeIgnored = [] {
    // The setting holds for the whole process: a write to a closed socket then fails with EPIPE
    // instead of raising the signal.
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}();

void control(const std::string& origin, const std::string& token, bool put, const std::string& path,
             const std::string& body) {
    httplib::Client client(origin);
    client.set_default_headers({{"X-Control-Token", token}});
    client.set_connection_timeout(5);
    client.set_read_timeout(10);
    auto reply = put ? client.Put(path, body, "application/json") : client.Post(path, body, "application/json");
    // `reply` is empty when no response came at all, so the message takes either the body or the
    // transport error.
    if (!reply || reply->status != 200)
        throw std::runtime_error("control request " + path + " refused: " +
                                 (reply ? reply->body : httplib::to_string(reply.error())));
}

}  // namespace

InProcessService::InProcessService() {
    (void)kSigpipeIgnored;
    if (!_dir.isValid()) throw std::runtime_error("no temporary directory for the service");
    service::Config config;
    config.host = "127.0.0.1";
    // Port 0 lets the system pick a free port, so parallel test runs do not collide.
    config.port = 0;
    config.control_port = 0;
    config.data_dir = (_dir.path() + QStringLiteral("/data")).toStdString();
    // The hash format records its cost; a low one keeps start-up quick.
    config.pbkdf2_iterations = 1000;
    _service = std::make_unique<service::Service>(config);
    _service->start();
}

InProcessService::~InProcessService() {
    // Stops the service while its data directory still exists; _dir is declared first and so
    // removed last.
    if (_service) _service->stop();
}

QString InProcessService::url() const { return QString::fromStdString(_service->base_url()); }

QString InProcessService::caFile() const { return QString::fromStdString(_service->ca_file().string()); }

void InProcessService::setFaults(const nlohmann::json& switches) {
    control(_service->control_url(), _service->control_token(), true, "/faults", switches.dump());
}

void InProcessService::resetFaults() {
    control(_service->control_url(), _service->control_token(), false, "/faults/reset", "{}");
}

}  // namespace vxgo::test
