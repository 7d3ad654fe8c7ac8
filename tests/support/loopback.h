#pragma once

// Servers on 127.0.0.1 that the network tests drive: an HTTP(S) server on its
// own thread, and raw listeners for the failures a real server cannot stage
// on demand (a full backlog, an accepted connection that never answers).

#include <httplib.h>

#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vxgo::test {

// What the server saw of one request.
struct Received {
    std::string method;
    std::string path;
    std::string target;  // path and query as sent, still percent-encoded
    httplib::Headers headers;
    httplib::Params params;
    std::string body;

    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
    bool hasHeader(const std::string& name) const { return headers.count(name) > 0; }
};

struct Canned {
    int status = 200;
    std::string body = R"({"ok":true})";
    std::string contentType = "application/json";
};

class LoopbackServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    // Plain HTTP, or HTTPS with the given PEM files.
    LoopbackServer();
    LoopbackServer(const std::string& certFile, const std::string& keyFile);
    ~LoopbackServer();

    int port() const { return _port; }
    QString origin() const;  // "http://127.0.0.1:<port>" or https

    // Every request to `path` (any method) gets this answer; other paths get
    // 200 {"ok":true}.
    void answer(const std::string& path, Canned canned);
    // Full control over the answer to `path`; runs on the server's thread.
    void handle(const std::string& path, Handler handler);

    std::vector<Received> received() const;
    Received last() const;

private:
    void start();
    void dispatch(const httplib::Request& request, httplib::Response& response);

    std::unique_ptr<httplib::Server> _server;
    bool _tls = false;
    int _port = 0;
    std::thread _thread;
    mutable std::mutex _mutex;
    std::map<std::string, Handler> _handlers;
    std::vector<Received> _received;
};

// Accepts connections and never answers: the receive phase never ends.
class SilentServer {
public:
    SilentServer();
    int port() const { return static_cast<int>(_server.serverPort()); }
    QString origin() const;
    int accepted() const { return static_cast<int>(_sockets.size()); }

private:
    QTcpServer _server;
    std::vector<std::unique_ptr<QTcpSocket>> _sockets;
};

// Accepts and at once closes every connection.
class ClosingServer {
public:
    ClosingServer();
    QString origin() const;

private:
    QTcpServer _server;
};

// A listener whose accept queue is full and never drained: connection
// attempts hang in the handshake, so the connect phase never ends.
class FullBacklogListener {
public:
    FullBacklogListener();
    ~FullBacklogListener();
    QString origin() const;

private:
    int _listener = -1;
    int _port = 0;
    std::vector<int> _fillers;
};

// A port on which nothing listens.
QString closedPortOrigin();

// A certificate authority and a server certificate for 127.0.0.1 signed by
// it, written as PEM files into a temporary directory, with the faulty
// certificates a client must refuse (all for keyFile's key).
struct TlsMaterial {
    std::string dir;
    std::string caFile;
    std::string certFile;
    std::string keyFile;
    std::string strangerCaFile;   // a CA that signed nothing here
    std::string strangerCertFile; // for 127.0.0.1, signed by the stranger CA
    std::string otherHostCertFile;  // signed by the CA, for other.example only
    std::string selfSignedCertFile; // for 127.0.0.1, signed by itself
    std::string expiredCertFile;    // signed by the CA, for 127.0.0.1, expired yesterday

    static TlsMaterial create(const std::string& dir);
};

}  // namespace vxgo::test
