/*
 * Serves GET and POST through one catch-all route that records each request and then looks up a
 * handler by exact path. Tests set handlers and read the records from their own thread while
 * requests run on the server's side, so one mutex guards both containers.
 */
#include "support/stub_server.h"

#include <chrono>
#include <stdexcept>

namespace vxgo::test {

StubServer::StubServer() {
    auto route = [this](const httplib::Request& q, httplib::Response& a) {
        // The handler is copied under the lock and called after its release, so it may itself call
        // received() or handle() without deadlocking on the non-recursive mutex.
        Handler handler;
        {
            std::lock_guard lock(_mutex);
            // Recorded before the answer is made, so a client that has its response will find the
            // request in received().
            _received.push_back({q.method, q.path, q.target, q.params, q.body});
            auto it = _handlers.find(q.path);
            if (it != _handlers.end()) handler = it->second;
        }
        if (handler) {
            handler(q, a);
        } else {
            a.status = 404;
            a.set_content(R"({"message":"not stubbed"})", "application/json");
        }
    };
    _server.Get(".*", route);
    _server.Post(".*", route);
    _server.set_tcp_nodelay(true);
    _port = _server.bind_to_any_port("127.0.0.1");
    if (_port <= 0) throw std::runtime_error("no loopback port");
    // The port is bound before the thread starts, so origin() never depends on the thread's
    // progress.
    _thread = std::thread([this] { _server.listen_after_bind(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!_server.is_running() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
}

StubServer::~StubServer() {
    // Stopping makes the blocking listen call return; without it the join would wait forever.
    _server.stop();
    if (_thread.joinable()) _thread.join();
}

QString StubServer::origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(_port); }

void StubServer::answer(const std::string& path, int status, const std::string& body) {
    handle(path, [status, body](const httplib::Request&, httplib::Response& a) {
        a.status = status;
        if (!body.empty()) a.set_content(body, "application/json");
    });
}

void StubServer::handle(const std::string& path, Handler handler) {
    std::lock_guard lock(_mutex);
    // A second call for the same path replaces the earlier handler.
    _handlers[path] = std::move(handler);
}

std::vector<StubRequest> StubServer::received() const {
    std::lock_guard lock(_mutex);
    return _received;
}

StubRequest StubServer::last() const {
    std::lock_guard lock(_mutex);
    return _received.empty() ? StubRequest{} : _received.back();
}

}  // namespace vxgo::test
