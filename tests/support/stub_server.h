#pragma once

// A plain-HTTP server on 127.0.0.1, on its own thread, whose answers the
// test sets per path; it records what it received.

#include <httplib.h>

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vxgo::test {

struct StubRequest {
    std::string method;
    std::string path;    // decoded
    std::string target;  // as sent, still percent-encoded, with the query
    httplib::Params params;
    std::string body;
};

class StubServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    StubServer();
    ~StubServer();
    StubServer(const StubServer&) = delete;
    StubServer& operator=(const StubServer&) = delete;

    QString origin() const;

    // Every request to `path` gets `status` with `body` as JSON (no body
    // when empty). Other paths get 404.
    void answer(const std::string& path, int status, const std::string& body);
    void handle(const std::string& path, Handler handler);

    std::vector<StubRequest> received() const;
    StubRequest last() const;

private:
    httplib::Server _server;
    int _port = 0;
    std::thread _thread;
    mutable std::mutex _mutex;
    std::map<std::string, Handler> _handlers;
    std::vector<StubRequest> _received;
};

}  // namespace vxgo::test
