/*
 * Provides local endpoints that behave well or badly on purpose, so client code can be tested
 * against real sockets. The HTTP server runs on its own thread, records every request it
 * dispatches and answers from handlers a test may change at any time, under one mutex. The raw
 * listeners accept without answering, drop connections or leave handshakes hanging. The
 * certificate part writes one good chain and several flawed ones for TLS tests.
 */
#include "support/loopback.h"

#include <QHostAddress>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace vxgo::test {

// ---- LoopbackServer

LoopbackServer::LoopbackServer() : _server(std::make_unique<httplib::Server>()) { start(); }

// A certificate or key that fails to load does not throw in httplib; it only makes the server
// invalid, hence the check before start().
LoopbackServer::LoopbackServer(const std::string& certFile, const std::string& keyFile)
    : _server(std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str())), _tls(true) {
    if (!_server->is_valid()) throw std::runtime_error("TLS server could not load its certificate");
    start();
}

void LoopbackServer::start() {
    // One catch-all route per method leads to dispatch(), so paths can be given handlers after the
    // server has started.
    auto route = [this](const httplib::Request& q, httplib::Response& a) { dispatch(q, a); };
    _server->Get(".*", route);
    _server->Post(".*", route);
    _server->Put(".*", route);
    _server->Delete(".*", route);
    _server->set_tcp_nodelay(true);  // no 40 ms waits for delayed acknowledgements
    // Binding happens before the thread starts, so the port is known to origin() once the
    // constructor returns.
    _port = _server->bind_to_any_port("127.0.0.1");
    if (_port <= 0) throw std::runtime_error("no loopback port");
    _thread = std::thread([this] { _server->listen_after_bind(); });
    // Waits for the thread to be listening, so that a server destroyed right away is not stopped
    // before it has begun.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!_server->is_running() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
}

LoopbackServer::~LoopbackServer() {
    // stop() makes listen_after_bind() return; without it the join would wait forever.
    _server->stop();
    if (_thread.joinable()) _thread.join();
}

QString LoopbackServer::origin() const {
    return QStringLiteral("%1://127.0.0.1:%2").arg(_tls ? "https" : "http").arg(_port);
}

// The canned answer is copied into the handler, so the caller's object need not live on.
void LoopbackServer::answer(const std::string& path, Canned canned) {
    handle(path, [canned](const httplib::Request&, httplib::Response& a) {
        a.status = canned.status;
        // With both body and type empty no content is set, which gives a bare status such as 204.
        if (!canned.body.empty() || !canned.contentType.empty()) a.set_content(canned.body, canned.contentType);
    });
}

// Replaces an earlier handler for the same path. The method is not part of the key, so GET and
// POST on one path share a handler.
void LoopbackServer::handle(const std::string& path, Handler handler) {
    std::lock_guard lock(_mutex);
    _handlers[path] = std::move(handler);
}

void LoopbackServer::dispatch(const httplib::Request& q, httplib::Response& a) {
    Handler handler;
    {
        // The lock covers only recording and copying the handler. The handler runs outside it, so
        // it may block or call received() without a deadlock, and replacing it meanwhile does no
        // harm.
        std::lock_guard lock(_mutex);
        _received.push_back({q.method, q.path, q.target, q.headers, q.params, q.body});
        // Matches the path without its query: "/a?x=1" finds the handler for "/a", while the
        // recorded target keeps the query.
        auto it = _handlers.find(q.path);
        if (it != _handlers.end()) handler = it->second;
    }
    if (handler)
        handler(q, a);
    else
        a.set_content(R"({"ok":true})", "application/json");
}

// Returns a copy, since server threads may append while the caller reads.
std::vector<Received> LoopbackServer::received() const {
    std::lock_guard lock(_mutex);
    return _received;
}

Received LoopbackServer::last() const {
    std::lock_guard lock(_mutex);
    if (_received.empty()) throw std::runtime_error("the server received nothing");
    return _received.back();
}

// ---- raw listeners

SilentServer::SilentServer() {
    // Runs from the Qt event loop, so connections are picked up only while the loop turns. One
    // signal may stand for several connections, hence the inner loop.
    QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] {
        while (auto* socket = _server.nextPendingConnection()) {
            // Qt makes the server the socket's parent; clearing that leaves _sockets in charge,
            // where the connection stays open and unanswered.
            socket->setParent(nullptr);
            _sockets.emplace_back(socket);
        }
    });
    if (!_server.listen(QHostAddress::LocalHost)) throw std::runtime_error("no loopback port");
}

QString SilentServer::origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

ClosingServer::ClosingServer() {
    QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] {
        while (auto* socket = _server.nextPendingConnection()) {
            // abort() drops the connection at once without flushing, so the client sees it end
            // before any reply.
            socket->abort();
            socket->deleteLater();
        }
    });
    if (!_server.listen(QHostAddress::LocalHost)) throw std::runtime_error("no loopback port");
}

QString ClosingServer::origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(_server.serverPort()); }

namespace {

// Port and address go in network byte order, as the socket calls expect.
sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

}  // namespace

FullBacklogListener::FullBacklogListener() {
    _listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    if (::bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(_listener, 0) != 0)
        throw std::runtime_error("cannot listen");
    // The bind asked for port 0, so the port really assigned has to be read back.
    socklen_t length = sizeof address;
    ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length);
    _port = ntohs(address.sin_port);
    // With a backlog of 0 the kernel queues one connection; later handshakes
    // are dropped. A few extra fillers make sure the queue is full.
    for (int i = 0; i < 4; ++i) {
        const int filler = ::socket(AF_INET, SOCK_STREAM, 0);
        ::fcntl(filler, F_SETFL, O_NONBLOCK);
        // The filler is non-blocking, so connect() returns at once even when the full queue leaves
        // its handshake unfinished.
        sockaddr_in target = loopback(_port);
        ::connect(filler, reinterpret_cast<sockaddr*>(&target), sizeof target);
        // Kept open until the destructor, because the fillers are what holds the queue full.
        _fillers.push_back(filler);
    }
}

FullBacklogListener::~FullBacklogListener() {
    for (int filler : _fillers) ::close(filler);
    ::close(_listener);
}

QString FullBacklogListener::origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(_port); }

// The system picks a free port, and closing the probe leaves nothing listening there, so a
// connection is refused rather than left waiting.
QString closedPortOrigin() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const int port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

// ---- TLS material

namespace {

// Frees an OpenSSL object at the end of its scope, also when a later step throws. Copying is
// forbidden because two owners would free the same pointer twice.
template <class T, void (*Free)(T*)>
struct Owned {
    T* p;
    explicit Owned(T* p) : p(p) {
        if (!p) throw std::runtime_error("OpenSSL allocation failed");
    }
    ~Owned() { Free(p); }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
};
using Key = Owned<EVP_PKEY, EVP_PKEY_free>;
using Cert = Owned<X509, X509_free>;

// `value` uses OpenSSL's configuration syntax, where a leading "critical," marks the extension as
// critical.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Issuer and subject are needed for values computed from them, such as "hash" and
    // "keyid:always".
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) throw std::runtime_error("bad certificate extension");
    // The certificate gets its own copy, appended at the end by -1, so `ext` is freed here.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

struct Validity {
    // Starting an hour in the past keeps a small clock difference from making the certificate not
    // yet valid.
    long fromSeconds = -3600;  // relative to now
    long toSeconds = 24 * 3600;
};

// Signs `subjectKey` under `issuer` (itself when null).
X509* makeCert(EVP_PKEY* subjectKey, const char* commonName, long serial, X509* issuer, EVP_PKEY* issuerKey,
               bool authority, const char* altName = "IP:127.0.0.1", Validity validity = {}) {
    X509* cert = X509_new();
    // The field counts from zero, so 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert), validity.fromSeconds);
    X509_gmtime_adj(X509_getm_notAfter(cert), validity.toSeconds);
    X509_set_pubkey(cert, subjectKey);
    // Points into the certificate, so the entry added next changes the subject in place.
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1,
                               -1, 0);
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    X509* signer = issuer ? issuer : cert;
    if (authority) {
        addExtension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        // Hashes the public key, which must therefore be set already. Leaves signed by this
        // authority copy the result as their authority key identifier.
        addExtension(cert, signer, NID_subject_key_identifier, "hash");
    } else {
        addExtension(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert, signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        addExtension(cert, signer, NID_ext_key_usage, "serverAuth");
        addExtension(cert, signer, NID_subject_alt_name, altName);
        // Left out when self-signed: such a leaf has no subject key identifier to copy, and
        // "keyid:always" would fail.
        if (issuer) addExtension(cert, signer, NID_authority_key_identifier, "keyid:always");
    }
    // Signing comes last because the signature covers all the fields and extensions set above.
    X509_sign(cert, issuerKey, EVP_sha256());
    return cert;
}

void writePem(const std::string& path, X509* cert) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) throw std::runtime_error("cannot write " + path);
    PEM_write_X509(f, cert);
    std::fclose(f);
}

// No cipher or passphrase is given, so the key is written unencrypted and a server can load it
// unattended.
void writePem(const std::string& path, EVP_PKEY* key) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) throw std::runtime_error("cannot write " + path);
    PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
}

}  // namespace

// `dir` must exist, since opening a file for writing does not create directories. Existing files
// of these names are overwritten.
TlsMaterial TlsMaterial::create(const std::string& dir) {
    TlsMaterial m{dir,
                  dir + "/ca.pem",
                  dir + "/server.pem",
                  dir + "/server.key",
                  dir + "/stranger-ca.pem",
                  dir + "/stranger-server.pem",
                  dir + "/other-host.pem",
                  dir + "/self-signed.pem",
                  dir + "/expired.pem"};
    Key caKey(EVP_EC_gen("P-256"));
    Cert ca(makeCert(caKey.p, "Loopback Test CA", 1, nullptr, caKey.p, true));
    // All the server certificates share this key, so one key file serves whichever certificate a
    // test picks.
    Key serverKey(EVP_EC_gen("P-256"));
    Cert server(makeCert(serverKey.p, "127.0.0.1", 2, ca.p, caKey.p, false));
    Key strangerKey(EVP_EC_gen("P-256"));
    Cert stranger(makeCert(strangerKey.p, "Stranger CA", 3, nullptr, strangerKey.p, true));
    // Correct in name and dates, but its chain ends at an authority that a client trusting only
    // ca.pem does not know.
    Cert strangerServer(makeCert(serverKey.p, "127.0.0.1", 4, stranger.p, strangerKey.p, false));
    // Signed by the good authority, so only the host name check can reject it for 127.0.0.1.
    Cert otherHost(makeCert(serverKey.p, "other.example", 5, ca.p, caKey.p, false, "DNS:other.example"));
    Cert selfSigned(makeCert(serverKey.p, "127.0.0.1", 6, nullptr, serverKey.p, false));
    // The validity runs from 30 days ago to one day ago (-2592000 to -86400 seconds), so only the
    // dates are wrong.
    Cert expired(makeCert(serverKey.p, "127.0.0.1", 7, ca.p, caKey.p, false, "IP:127.0.0.1",
                          Validity{-30 * 24 * 3600, -24 * 3600}));
    writePem(m.caFile, ca.p);
    writePem(m.certFile, server.p);
    writePem(m.keyFile, serverKey.p);
    writePem(m.strangerCaFile, stranger.p);
    writePem(m.strangerCertFile, strangerServer.p);
    writePem(m.otherHostCertFile, otherHost.p);
    writePem(m.selfSignedCertFile, selfSigned.p);
    writePem(m.expiredCertFile, expired.p);
    return m;
}

}  // namespace vxgo::test
