// 1,000 sequential GETs to a loopback server through the service client
// (every interceptor attached, the log written to a discarded sink) against
// the same requests through a bare QNetworkAccessManager, in one run. Also
// reports the longest stall of the event loop while the client receives,
// decodes and logs an answer of several megabytes.
//
//   http_bench [requests=1000]

#include "core/async/wait_for.h"
#include "core/network/interceptors.h"
#include "core/platform/in_memory_secure_store.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <ctime>

using namespace vxgo;

namespace {

const QString kPath = QStringLiteral("/api/v1/attendance/sites/mine");

// A typical list answer: three sites with a geofence each.
std::string sitesBody() {
    std::string body = R"({"data":[)";
    for (int i = 1; i <= 3; ++i) {
        if (i > 1) body += ',';
        body += R"({"id":)" + std::to_string(i) +
                R"(,"name":"Sede )" + std::to_string(i) +
                R"(","address":"Av. Principal 123","geofence":{"type":"Point","coordinates":[-77.03,-12.04],"radius":150}})";
    }
    return body + "]}";
}

std::string bigBody() {
    std::string body = "[";
    for (int i = 0; i < 100000; ++i) {
        if (i) body += ',';
        body += R"({"id":)" + std::to_string(i) + R"(,"name":"registro de prueba","site":{"lat":-12.04,"lng":-77.03}})";
    }
    return body + "]";
}

// Served as a type the test server does not compress, so both sides measure
// the client and not the server's compressor.
constexpr auto kType = "application/vnd.vxgo+json";

class Server {
public:
    Server() {
        const std::string small = sitesBody();
        const std::string big = bigBody();
        _server.Get(".*", [small, big](const httplib::Request& q, httplib::Response& a) {
            a.set_content(q.path == "/big" ? big : small, kType);
        });
        _server.set_tcp_nodelay(true);
        _server.set_keep_alive_max_count(1000000);  // one connection for the whole run, as a real client keeps
        _port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
        while (!_server.is_running()) std::this_thread::yield();
    }
    ~Server() {
        _server.stop();
        _thread.join();
    }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(_port); }

private:
    httplib::Server _server;
    int _port = 0;
    std::thread _thread;
};

class NoArea : public MessageArea {
public:
    bool isOnScreen() const override { return true; }
    void removeAll() override {}
    void show(Toast) override {}
};

// CPU time of the calling thread: the event loop's own work, which the
// load of other processes on the machine does not inflate.
qint64 threadCpuNs() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1'000'000'000LL + ts.tv_nsec;
}

struct Round {
    qint64 wallNs = 0;
    qint64 cpuNs = 0;
};

struct Best {
    qint64 wallNs = INT64_MAX;
    qint64 cpuNs = INT64_MAX;
    void add(Round r) {
        wallNs = std::min(wallNs, r.wallNs);
        cpuNs = std::min(cpuNs, r.cpuNs);
    }
};

QCoro::Task<Round> bare(QNetworkAccessManager& network, QUrl url, int n) {
    QElapsedTimer t;
    t.start();
    const qint64 cpu = threadCpuNs();
    for (int i = 0; i < n; ++i) {
        QNetworkReply* reply = network.get(QNetworkRequest(url));
        co_await reply;
        if (reply->error() != QNetworkReply::NoError || reply->readAll().isEmpty()) {
            std::fprintf(stderr, "bare request failed: %s\n", qPrintable(reply->errorString()));
            std::exit(1);
        }
        reply->deleteLater();
    }
    co_return Round{t.nsecsElapsed(), threadCpuNs() - cpu};
}

QCoro::Task<Round> through(HttpClient& client, int n) {
    QElapsedTimer t;
    t.start();
    const qint64 cpu = threadCpuNs();
    for (int i = 0; i < n; ++i) {
        const HttpResponse response = co_await client.get(kPath);
        if (!response.body || !response.body->is_object()) {
            std::fprintf(stderr, "client request answered no object\n");
            std::exit(1);
        }
    }
    co_return Round{t.nsecsElapsed(), threadCpuNs() - cpu};
}

QCoro::Task<HttpResponse> fetchBig(HttpClient& client, QString path) {
    HttpResponse response = co_await client.get(path);
    if (!response.body || response.body->size() != 100000) {
        std::fprintf(stderr, "big answer incomplete\n");
        std::exit(1);
    }
    co_return response;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;

    Server server;
    auto store = std::make_shared<InMemorySecureStore>();
    vxgo::waitFor(store->write(QStringLiteral("access_token"), QStringLiteral("eyJhbGciOiJIUzI1NiJ9.bench.token")));
    vxgo::waitFor(store->write(QStringLiteral("tenant_id"), QStringLiteral("12")));

    ServiceClientConfig config;
    config.baseUrl = QUrl(server.origin());
    config.log = [](const QByteArray&) {};
    auto client = createHttpClient(config, store);
    auto area = std::make_shared<NoArea>();
    attachUnauthorizedInterceptor(*client, [] {});
    attachErrorToastInterceptor(*client, area, [](const QString&) {});

    QNetworkAccessManager network;
    const QUrl url(server.origin() + kPath);
    HttpClientOptions plainOptions;
    plainOptions.baseUrl = server.origin();
    HttpClient plain(plainOptions);

    // Warm the connections, then alternate rounds and keep the best of each.
    vxgo::waitFor(bare(network, url, 20));
    vxgo::waitFor(through(*client, 20));
    vxgo::waitFor(through(plain, 20));
    Best bestBare, bestFull, bestPlain;
    for (int round = 0; round < 5; ++round) {
        bestBare.add(vxgo::waitFor(bare(network, url, n)));
        bestFull.add(vxgo::waitFor(through(*client, n)));
        bestPlain.add(vxgo::waitFor(through(plain, n)));
    }

    // The longest gap between turns of the event loop while a big answer
    // is received, decoded and logged (to a sink that keeps nothing).
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed(), stall = 0;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        stall = std::max(stall, now - last);
        last = now;
    });
    beat.start(1);
    QElapsedTimer bigTime;
    bigTime.start();
    // Kept until the stall is measured: freeing it is the receiver's cost.
    const HttpResponse big = vxgo::waitFor(fetchBig(*client, QStringLiteral("/big")));
    const double bigMs = bigTime.nsecsElapsed() / 1e6;
    // The chain's last steps (logging) run just before the wait ends.
    stall = std::max(stall, clock.nsecsElapsed() - last);
    beat.stop();

    auto perRequest = [n](qint64 ns) { return ns / 1e3 / n; };
    std::printf("%d sequential GETs to 127.0.0.1 (%zu-byte JSON answer), best of 5 rounds\n", n, sitesBody().size());
    std::printf("                                          wall us/request   event-loop CPU us/request\n");
    std::printf("  service client (4 interceptors, log)  : %10.1f        %10.1f\n", perRequest(bestFull.wallNs),
                perRequest(bestFull.cpuNs));
    std::printf("  same client class, no interceptors    : %10.1f        %10.1f\n", perRequest(bestPlain.wallNs),
                perRequest(bestPlain.cpuNs));
    std::printf("  bare QNetworkAccessManager            : %10.1f        %10.1f\n", perRequest(bestBare.wallNs),
                perRequest(bestBare.cpuNs));
    std::printf("  ratio service client / bare           : %10.3f        %10.3f     (target <= 1.2)\n",
                double(bestFull.wallNs) / bestBare.wallNs, double(bestFull.cpuNs) / bestBare.cpuNs);
    std::printf("%.1f MB answer through the service client: %.0f ms; longest event-loop stall %.1f ms\n",
                bigBody().size() / 1e6, bigMs, stall / 1e6);
    return 0;
}
