// 1,000 sequential GETs to a loopback server through the service client
// (every interceptor attached, the log written to a discarded sink) against
// the same requests through a bare QNetworkAccessManager, in one run; then
// the same against the reference service (HTTPS, a signed-in worker's site
// list), which shows what a request costs end to end. Also reports the
// longest stall of the event loop while the client receives, decodes and
// logs an answer of several megabytes.
//
//   http_bench [requests=1000]

#include "core/async/wait_for.h"
#include "core/network/interceptors.h"
#include "core/platform/in_memory_secure_store.h"

#ifdef VXGO_BENCH_WITH_SERVICE
#include "service.h"
#endif

#include <httplib.h>

#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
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
    void remove(const std::function<bool(const Toast&)>&) override {}
    void show(Toast) override {}
};

// CPU time of the calling thread: the event loop's own work, which the
// load of other processes on the machine does not inflate.
qint64 threadCpuNs() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1'000'000'000LL + ts.tv_nsec;
}

// CPU time of every thread of the process: what the window's thread hands
// to others still costs (the in-process test server's share is the same for
// every variant).
qint64 processCpuNs() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1'000'000'000LL + ts.tv_nsec;
}

struct Round {
    qint64 wallNs = 0;
    qint64 cpuNs = 0;
    qint64 processNs = 0;
};

struct Best {
    qint64 wallNs = INT64_MAX;
    qint64 cpuNs = INT64_MAX;
    qint64 processNs = INT64_MAX;
    void add(Round r) {
        wallNs = std::min(wallNs, r.wallNs);
        cpuNs = std::min(cpuNs, r.cpuNs);
        processNs = std::min(processNs, r.processNs);
    }
};

QCoro::Task<Round> bare(QNetworkAccessManager& network, QNetworkRequest request, int n) {
    QElapsedTimer t;
    t.start();
    const qint64 cpu = threadCpuNs();
    const qint64 process = processCpuNs();
    for (int i = 0; i < n; ++i) {
        QNetworkReply* reply = network.get(request);
        co_await reply;
        if (reply->error() != QNetworkReply::NoError || reply->readAll().isEmpty()) {
            std::fprintf(stderr, "bare request failed: %s\n", qPrintable(reply->errorString()));
            std::exit(1);
        }
        reply->deleteLater();
    }
    co_return Round{t.nsecsElapsed(), threadCpuNs() - cpu, processCpuNs() - process};
}

QCoro::Task<Round> through(HttpClient& client, int n) {
    QElapsedTimer t;
    t.start();
    const qint64 cpu = threadCpuNs();
    const qint64 process = processCpuNs();
    for (int i = 0; i < n; ++i) {
        const HttpResponse response = co_await client.get(kPath);
        if (!response.body || !response.body->is_object()) {
            std::fprintf(stderr, "client request answered no object\n");
            std::exit(1);
        }
    }
    co_return Round{t.nsecsElapsed(), threadCpuNs() - cpu, processCpuNs() - process};
}

QCoro::Task<HttpResponse> fetchBig(HttpClient& client, QString path) {
    HttpResponse response = co_await client.get(path);
    if (!response.body || response.body->size() != 100000) {
        std::fprintf(stderr, "big answer incomplete\n");
        std::exit(1);
    }
    co_return response;
}

struct Target {
    QString origin;
    std::optional<QString> caFile;
    QString token;
    QString tenant;
};

struct Figures {
    Best bare, full, plain;
};

// The three ways of making the same request, in alternating rounds.
Figures measure(const Target& target, int n) {
    auto store = std::make_shared<InMemorySecureStore>();
    vxgo::waitFor(store->write(QStringLiteral("access_token"), target.token));
    vxgo::waitFor(store->write(QStringLiteral("tenant_id"), target.tenant));

    ServiceClientConfig config;
    config.baseUrl = QUrl(target.origin);
    config.caFile = target.caFile;
    config.log = [](const QByteArray&) {};
    auto client = createHttpClient(config, store);
    auto area = std::make_shared<NoArea>();
    attachUnauthorizedInterceptor(*client, [] {});
    attachErrorToastInterceptor(*client, area, [](const QString&) {});

    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(target.origin + kPath)};
    request.setRawHeader("Authorization", "Bearer " + target.token.toUtf8());
    request.setRawHeader("X-Tenant-ID", target.tenant.toUtf8());
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (target.caFile) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setCaCertificates(QSslConfiguration::systemCaCertificates() +
                              QSslCertificate::fromPath(*target.caFile, QSsl::Pem));
        request.setSslConfiguration(ssl);
    }
    HttpClientOptions plainOptions;
    plainOptions.baseUrl = target.origin;
    plainOptions.caFile = target.caFile;
    plainOptions.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + target.token);
    plainOptions.headers.set(QStringLiteral("X-Tenant-ID"), target.tenant);
    HttpClient plain(plainOptions);

    // Warm the connections, then alternate rounds and keep the best of each.
    vxgo::waitFor(bare(network, request, 20));
    vxgo::waitFor(through(*client, 20));
    vxgo::waitFor(through(plain, 20));
    Figures f;
    for (int round = 0; round < 5; ++round) {
        f.bare.add(vxgo::waitFor(bare(network, request, n)));
        f.full.add(vxgo::waitFor(through(*client, n)));
        f.plain.add(vxgo::waitFor(through(plain, n)));
    }
    return f;
}

void print(const char* title, const Figures& f, int n) {
    auto perRequest = [n](qint64 ns) { return ns / 1e3 / n; };
    std::printf("%s, best of 5 rounds\n", title);
    std::printf("                                          wall us/request   event-loop CPU us/request   process CPU us/request\n");
    auto row = [&](const char* name, const Best& b) {
        std::printf("  %-38s: %10.1f        %10.1f                  %10.1f\n", name, perRequest(b.wallNs),
                    perRequest(b.cpuNs), perRequest(b.processNs));
    };
    row("service client (4 interceptors, log)", f.full);
    row("same client class, no interceptors", f.plain);
    row("bare QNetworkAccessManager", f.bare);
    std::printf("  requests per second (service client)  : %10.0f\n", 1e9 * n / f.full.wallNs);
    std::printf("  ratio service client / bare           : %10.3f        %10.3f (target <= 1.2)   %10.3f\n",
                double(f.full.wallNs) / f.bare.wallNs, double(f.full.cpuNs) / f.bare.cpuNs,
                double(f.full.processNs) / f.bare.processNs);
}

#ifdef VXGO_BENCH_WITH_SERVICE
// The reference service in this process, with a signed-in worker.
struct RunningService {
    QTemporaryDir dir;
    std::unique_ptr<vxgo::service::Service> service;
    Target target;

    RunningService() {
        vxgo::service::Config config;
        config.port = 0;
        config.data_dir = (dir.path() + QStringLiteral("/data")).toStdString();
        config.pbkdf2_iterations = 1000;
        service = std::make_unique<vxgo::service::Service>(config);
        service->start();
        target.origin = QString::fromStdString(service->base_url());
        target.caFile = QString::fromStdString(service->ca_file().string());

        HttpClientOptions options;
        options.baseUrl = target.origin;
        options.caFile = target.caFile;
        options.headers.set(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
        HttpClient signIn(options);
        Json credentials = {{"username", "ana"}, {"password", "demo1234"}};
        const HttpResponse answer = vxgo::waitFor(
            signIn.post(QStringLiteral("/api/v1/platform-administration/auth/login"), std::move(credentials)));
        target.token = QString::fromStdString(answer.body->at("access_token").get<std::string>());
        target.tenant = QString::number(answer.body->at("tenant_id").get<qint64>());
    }
};
#endif

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;

    Server server;
    const Target loopback{server.origin(), std::nullopt, QStringLiteral("eyJhbGciOiJIUzI1NiJ9.bench.token"),
                          QStringLiteral("12")};
    const Figures local = measure(loopback, n);
    char title[200];
    std::snprintf(title, sizeof title, "%d sequential GETs to a loopback server (%zu-byte JSON answer)", n,
                  sitesBody().size());
    print(title, local, n);

#ifdef VXGO_BENCH_WITH_SERVICE
    {
        RunningService reference;
        const Figures remote = measure(reference.target, n);
        std::snprintf(title, sizeof title, "%d sequential GETs of a worker's sites from the reference service (HTTPS)",
                      n);
        print(title, remote, n);
    }
#endif

    auto store = std::make_shared<InMemorySecureStore>();
    vxgo::waitFor(store->write(QStringLiteral("access_token"), loopback.token));
    ServiceClientConfig config;
    config.baseUrl = QUrl(server.origin());
    config.log = [](const QByteArray&) {};
    auto client = createHttpClient(config, store);
    auto area = std::make_shared<NoArea>();
    attachUnauthorizedInterceptor(*client, [] {});
    attachErrorToastInterceptor(*client, area, [](const QString&) {});
    vxgo::waitFor(through(*client, 5));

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

    std::printf("%.1f MB answer through the service client: %.0f ms; longest event-loop stall %.1f ms\n",
                bigBody().size() / 1e6, bigMs, stall / 1e6);
    return 0;
}
