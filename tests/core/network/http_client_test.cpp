// The transport: requests as the service sees them, answers as the caller
// sees them, failures and their kinds, TLS trust, and client lifetime.

#include "core/network/http_client.h"
#include "core/network/interceptors.h"
#include "core/platform/settings.h"
#include "fakes.h"
#include "support/loopback.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

using namespace vxgo;
using namespace vxgo::test;
using namespace std::chrono_literals;

namespace {

// The tests drive the client against small servers on this machine and look at both ends: what the
// server received, and what the awaited task returned or raised. A server is created first because
// its origin goes into the client's options, and expectSuccess or expectFailure then drives the
// task to its end. The lifetime tests close or destroy the client between starting a task and
// awaiting it, so the order of those lines is the very thing under test and must not be
// rearranged.
HttpClientOptions optionsFor(const QString& origin) {
    HttpClientOptions options;
    options.baseUrl = origin;
    options.headers.set(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    options.connectTimeout = 2s;
    options.receiveTimeout = 5s;
    return options;
}

}  // namespace

TEST(HttpClient, GetSendsQueryAndHeadersAndAnswersTheDecodedBody) {
    LoopbackServer server;
    server.answer("/api/v1/attendance/records/mine", {200, R"({"data":[{"id":1}],"meta":null})"});
    auto options = optionsFor(server.origin());
    options.headers.set(QStringLiteral("X-Default"), QStringLiteral("base"));
    HttpClient client(options);

    const auto response = expectSuccess(client.get(QStringLiteral("/api/v1/attendance/records/mine"),
                                         {{QStringLiteral("from"), QStringLiteral("2024-05-01T00:00:00Z")},
                                          {QStringLiteral("q"), QStringLiteral("a+b c&d=é")}},
                                         {{QStringLiteral("X-Extra"), QStringLiteral("1")},
                                          {QStringLiteral("x-default"), QStringLiteral("mine")}}));

    EXPECT_EQ(response.statusCode, 200);
    ASSERT_TRUE(response.body);
    EXPECT_EQ(response.body->dump(), R"({"data":[{"id":1}],"meta":null})");  // member order kept
    const auto seen = server.last();
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.path, "/api/v1/attendance/records/mine");
    EXPECT_EQ(seen.params.find("from")->second, "2024-05-01T00:00:00Z");
    // The server decodes the query before this comparison. A bare '+' would have arrived as a
    // space, and a bare '&' would have cut the value off after "a+b c".
    EXPECT_EQ(seen.params.find("q")->second, "a+b c&d=é");  // '+' and '&' survive encoding
    EXPECT_EQ(seen.header("Content-Type"), "application/json");
    EXPECT_EQ(seen.header("X-Extra"), "1");
    EXPECT_EQ(seen.header("X-Default"), "mine");
    // The default was set as X-Default and the request gave x-default. Names match regardless of
    // case, so the request's value replaces the default, and the count shows that the two were not
    // both sent.
    EXPECT_EQ(seen.headers.count("X-Default"), 1u);
}

TEST(HttpClient, PostSendsTheBodyInBuiltOrderAndDeleteSendsNone) {
    LoopbackServer server;
    server.answer("/api/v1/attendance/face/enrollment", {204, "", ""});
    HttpClient client(optionsFor(server.origin()));

    Json body;
    body["zeta"] = 1;
    body["alpha"] = Json{{"b", 2}, {"a", 1}};
    body["name"] = "Añez";
    // No answer is set for this path, so the call relies on the server's default reply being a
    // success.
    expectSuccess(client.post(QStringLiteral("/api/v1/attendance/face/enroll"), body));
    EXPECT_EQ(server.last().method, "POST");
    // Members go out as they were added, at both levels; an object type that sorts its keys would
    // put alpha before zeta. The ñ travels as itself and not as an escape.
    EXPECT_EQ(server.last().body, R"({"zeta":1,"alpha":{"b":2,"a":1},"name":"Añez"})");

    const auto response = expectSuccess(client.deleteResource(QStringLiteral("/api/v1/attendance/face/enrollment")));
    EXPECT_EQ(server.last().method, "DELETE");
    EXPECT_EQ(server.last().body, "");
    EXPECT_EQ(response.statusCode, 204);
    EXPECT_FALSE(response.body);  // an empty body is no body
}

TEST(HttpClient, AnswerBodiesDecodeToJsonOrText) {
    LoopbackServer server;
    HttpClient client(optionsFor(server.origin()));
    // Brackets that open and never close: the client has to give up on them as JSON without
    // running out of stack, and hand the text back.
    const std::string deep(100000, '[');
    struct Case {
        const char* name;
        std::string body;
        std::string contentType;
        std::optional<Json> expected;
    };
    // Whether the body parses decides the result, not its declared type: 42 becomes a number, a
    // quoted "hola" loses its quotes, and the unclosed brackets stay text although labelled as
    // JSON. The byte FF cannot occur in UTF-8 and is replaced by U+FFFD, which is EF BF BD in
    // bytes.
    const std::vector<Case> cases{
        {"object", R"({"b":1,"a":[true,null]})", "application/json", Json::parse(R"({"b":1,"a":[true,null]})")},
        {"list", R"([{"id":1},{"id":2}])", "application/json", Json::parse(R"([{"id":1},{"id":2}])")},
        {"text", "Service Unavailable", "text/plain", Json("Service Unavailable")},
        {"html", "<html><body>502</body></html>", "text/html", Json("<html><body>502</body></html>")},
        {"JSON string", R"("hola")", "application/json", Json("hola")},
        {"number", "42", "application/json", Json(42)},
        {"empty", "", "", std::nullopt},
        {"invalid UTF-8", "\xff{oops", "text/plain", Json("\xef\xbf\xbd{oops")},
        {"absurdly deep", deep, "application/json", Json(deep)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.answer("/api/v1/body", {200, c.body, c.contentType});
        const auto response = expectSuccess(client.get(QStringLiteral("/api/v1/body")));
        // Comparing the optionals covers presence and value at once, so an empty body must give
        // nullopt and not an empty string.
        EXPECT_EQ(response.body, c.expected);
    }
}

TEST(HttpClient, AnErrorStatusRaisesBadResponseWithTheRequestAndTheAnswer) {
    LoopbackServer server;
    server.answer("/api/v1/attendance/records/check-in",
                  {422, R"({"code":"ERR_OUTSIDE_GEOFENCE","message":"Fuera"})"});
    server.answer("/api/v1/missing", {404, "", ""});
    HttpClient client(optionsFor(server.origin()));

    auto e = expectFailure(client.post(QStringLiteral("/api/v1/attendance/records/check-in"), Json{{"a", 1}}));
    EXPECT_EQ(e.kind(), HttpErrorKind::badResponse);
    EXPECT_EQ(e.kindName(), "badResponse");
    // This has to be an ASSERT, because the lines below dereference the response.
    ASSERT_TRUE(e.response());
    EXPECT_EQ(e.statusCode(), 422);
    EXPECT_EQ(e.response()->body->at("code"), "ERR_OUTSIDE_GEOFENCE");
    EXPECT_EQ(e.request().method, "POST");
    EXPECT_EQ(e.request().baseUrl, server.origin());
    EXPECT_EQ(e.request().path, "/api/v1/attendance/records/check-in");
    EXPECT_EQ(e.request().body, Json({{"a", 1}}));
    EXPECT_EQ(e.request().headers.value(QStringLiteral("Content-Type")), "application/json");
    EXPECT_FALSE(e.message().isEmpty());

    e = expectFailure(client.get(QStringLiteral("/api/v1/missing")));
    EXPECT_EQ(e.kind(), HttpErrorKind::badResponse);
    EXPECT_EQ(e.statusCode(), 404);
    // The response itself is still there for its status; it is the body inside it that is absent.
    EXPECT_FALSE(e.response()->body);
}

TEST(HttpClient, AMultiMegabyteAnswerArrivesWhole) {
    LoopbackServer server;
    std::string big = R"([{"id":-1,"session":{"access_token":"BIG-SECRET"}})";
    // Each record is about 76 bytes, so 100000 of them come to roughly 7.6 million, just above the
    // 7340032 checked below. With the record already in the string the list has 100001 entries,
    // and the last id is 99999.
    for (int i = 0; i < 100000; ++i)
        big += R"(,{"id":)" + std::to_string(i) + R"(,"name":"registro de prueba","site":{"lat":-12.04,"lng":-77.03}})";
    big += ']';
    ASSERT_GT(big.size(), 7u * 1024 * 1024);
    // A type the test server does not compress: it would pick brotli at its
    // slowest setting, which is about the server, not the client.
    server.answer("/api/v1/attendance/records/mine", {200, big, "application/octet-stream"});
    LogCapture log;
    // The service's own client is used here, since its log is examined as well as its answer.
    auto config = testConfig(server.origin(), log);
    config.receiveTimeout = ServiceClientConfig::kReceiveTimeout;  // decoding under the sanitizers takes a while
    auto client = createHttpClient(config, storeWith({}));

    const auto response = expectSuccess(client->get(QStringLiteral("/api/v1/attendance/records/mine")));

    ASSERT_TRUE(response.body && response.body->is_array());
    EXPECT_EQ(response.body->size(), 100001u);
    EXPECT_EQ(response.body->back().at("id"), 99999);
    // Logged whole, and masked, although it was printed off the event loop.
    EXPECT_GT(log.text->size(), static_cast<qsizetype>(big.size()));
    EXPECT_TRUE(log.text->contains(R"({"id":-1,"session":{"access_token":"********"}})"));
    EXPECT_FALSE(log.text->contains("BIG-SECRET"));
}

TEST(HttpClient, MalformedRequestsFailAsUnknownWithoutLeavingTheMachine) {
    LoopbackServer server;
    HttpClient service(optionsFor(server.origin()));
    // This client has no base URL, so the path it is given must be a complete URL.
    HttpClient plain;
    struct Case {
        const char* name;
        HttpClient* client;
        QString path;
        HttpHeaders headers;
    };
    const std::vector<Case> cases{
        {"path without leading slash", &service, QStringLiteral("api/v1/x"), {}},
        {"path that would change the host", &service, QStringLiteral("@127.0.0.2/api/v1/x"), {}},
        {"header value with a line break", &service, QStringLiteral("/api/v1/x"),
         {{QStringLiteral("X-Note"), QStringLiteral("a\r\nX-Injected: 1")}}},
        {"header name with a space", &service, QStringLiteral("/api/v1/x"), {{QStringLiteral("Bad Name"), "1"}}},
        {"not a URL", &plain, QStringLiteral("not a url"), {}},
        {"empty URL", &plain, QString(), {}},
        {"no host", &plain, QStringLiteral("http://"), {}},
        {"file URL", &plain, QStringLiteral("file:///etc/passwd"), {}},
        {"other scheme", &plain, QStringLiteral("ftp://127.0.0.1/x"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto e = expectFailure(c.client->get(c.path, {}, c.headers));
        EXPECT_EQ(e.kind(), HttpErrorKind::unknown);
        EXPECT_FALSE(e.response());
        EXPECT_FALSE(e.message().isEmpty());
    }
    // Checked once after the loop, so a request that slipped out in any row shows up here.
    EXPECT_TRUE(server.received().empty());
}

TEST(HttpClient, ServiceBaseUrlMustBeHttpsUnlessTheHostIsLoopback) {
    const auto store = storeWith({});
    // Plain http is refused for a private network address as well as a public one, and ftp is
    // refused even on loopback.
    for (const char* refused : {"http://example.com", "http://10.0.0.1:8080", "ftp://127.0.0.1", "not a url"}) {
        SCOPED_TRACE(refused);
        ServiceClientConfig config;
        config.baseUrl = QUrl(QString::fromLatin1(refused));
        // The exception comes from creating the client, before there is a request to await.
        EXPECT_THROW(createHttpClient(config, store), std::invalid_argument);
    }
    // The base loses its trailing slash because request paths bring their own; keeping it would
    // give "//api". Ports and the brackets of an IPv6 host stay.
    const std::vector<std::pair<const char*, const char*>> accepted{
        {"https://api.example.com/", "https://api.example.com"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://localhost:8080", "http://localhost:8080"},
        {"http://[::1]:8080", "http://[::1]:8080"},
    };
    for (const auto& [url, base] : accepted) {
        SCOPED_TRACE(url);
        ServiceClientConfig config;
        config.baseUrl = QUrl(QString::fromLatin1(url));
        EXPECT_EQ(createHttpClient(config, store)->options().baseUrl, QString::fromLatin1(base));
    }
}

TEST(HttpClient, ServiceClientHasTheBaseOptions) {
    Settings settings;
    settings.serviceUrl = QUrl(QStringLiteral("https://api.example.com:8443"));
    const auto client = createHttpClient(settings, storeWith({}));
    EXPECT_EQ(client->options().baseUrl, "https://api.example.com:8443");
    // Comparing the whole set also proves that no other default header is present.
    EXPECT_EQ(client->options().headers, HttpHeaders({{QStringLiteral("Content-Type"), QStringLiteral("application/json")}}));
    EXPECT_EQ(client->options().connectTimeout, 10s);
    EXPECT_EQ(client->options().receiveTimeout, 30s);
}

TEST(HttpClient, TimeOutsAndBrokenConnectionsMapToTheirKinds) {
    FullBacklogListener backlog;
    SilentServer silent;
    ClosingServer closing;
    // Each row breaks at a different stage of the exchange. Both time-outs are set to the same 300
    // ms below, so the kind has to come from the stage that was reached and cannot be told from
    // the time that passed.
    const std::vector<std::tuple<const char*, QString, HttpErrorKind>> cases{
        {"handshake never completes", backlog.origin(), HttpErrorKind::connectionTimeout},
        {"accepted, never answered", silent.origin(), HttpErrorKind::receiveTimeout},
        {"closed on accept", closing.origin(), HttpErrorKind::connectionError},
        {"nothing listens", closedPortOrigin(), HttpErrorKind::connectionError},
    };
    for (const auto& [name, origin, kind] : cases) {
        SCOPED_TRACE(name);
        auto options = optionsFor(origin);
        options.connectTimeout = 300ms;
        options.receiveTimeout = 300ms;
        HttpClient client(options);
        const auto e = expectFailure(client.get(QStringLiteral("/api/v1/x")));
        EXPECT_EQ(e.kind(), kind);
        EXPECT_FALSE(e.response());
        EXPECT_FALSE(e.message().isEmpty());
    }
    // Shows that the receive time-out row really got as far as a connection.
    EXPECT_GE(silent.accepted(), 1);
}

TEST(HttpClient, TheConnectTimeOutStopsOnceConnectedAndARequestMayOverrideTheReceiveTimeOut) {
    LoopbackServer server;
    server.handle("/api/v1/slow", [](const httplib::Request&, httplib::Response& a) {
        std::this_thread::sleep_for(600ms);  // the service thinking, well past the connect time-out
        a.set_content(R"({"done":true})", "application/json");
    });
    auto options = optionsFor(server.origin());
    // The reply takes 600 ms, twice this limit but far below the 5 s allowed for receiving. A
    // connect timer left running after the handshake would end the request at 300 ms.
    options.connectTimeout = 300ms;
    HttpClient client(options);
    EXPECT_EQ(expectSuccess(client.get(QStringLiteral("/api/v1/slow"))).statusCode, 200);

    SilentServer silent;
    HttpClient plain;  // no time-outs of its own
    // The last argument is the receive time-out for this one request; without it the call would
    // wait on the silent server with no limit.
    const auto e = expectFailure(plain.get(silent.origin() + QStringLiteral("/api/v1/brand"), {}, {}, 300ms));
    EXPECT_EQ(e.kind(), HttpErrorKind::receiveTimeout);
}

// ---- TLS

class HttpClientTls : public ::testing::Test {
protected:
    // The order matters: the certificates are written into the directory, and the server needs
    // their paths to start.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        tls = TlsMaterial::create(dir.path().toStdString());
        server = std::make_unique<LoopbackServer>(tls.certFile, tls.keyFile);
        server->answer("/api/v1/brand", {200, R"({"data":{"tenant_name":"Acme"}})"});
    }
    // Without a value the configuration keeps its default and the system's roots apply.
    ServiceClientConfig config(std::optional<std::string> caFile) {
        auto c = testConfig(server->origin(), log);
        if (caFile) c.caFile = QString::fromStdString(*caFile);
        return c;
    }

    // Members are destroyed in reverse order, so the server goes before the directory that holds
    // its certificate and key.
    QTemporaryDir dir;
    TlsMaterial tls;
    std::unique_ptr<LoopbackServer> server;
    LogCapture log;
    std::shared_ptr<InMemorySecureStore> store = storeWith({});
};

TEST_F(HttpClientTls, AServerOutsideTheTrustedRootsIsRefused) {
    // The first round trusts the system's roots alone; the second adds an authority that did not
    // sign this server's certificate.
    for (const auto& caFile : {std::optional<std::string>(), std::optional<std::string>(tls.strangerCaFile)}) {
        SCOPED_TRACE(caFile.value_or("system roots only"));
        const auto e = expectFailure(createHttpClient(config(caFile), store)->get(QStringLiteral("/api/v1/brand")));
        EXPECT_EQ(e.kind(), HttpErrorKind::connectionError);
        EXPECT_FALSE(e.response());
    }
    const auto e = expectFailure(createPlainHttpClient()->get(server->origin() + QStringLiteral("/api/v1/brand")));
    EXPECT_EQ(e.kind(), HttpErrorKind::connectionError);
    // The refusal happens during the handshake, so no HTTP request has reached the server from any
    // of the three clients.
    EXPECT_TRUE(server->received().empty());
}

TEST_F(HttpClientTls, TheCaFileMakesTheServerTrusted) {
    const auto service = createHttpClient(config(tls.caFile), store);
    EXPECT_EQ(expectSuccess(service->get(QStringLiteral("/api/v1/brand"))).statusCode, 200);

    // The plain client takes the same file as an argument, and full URLs in place of a base.
    const auto plain = createPlainHttpClient(QString::fromStdString(tls.caFile));
    const auto response = expectSuccess(plain->get(server->origin() + QStringLiteral("/api/v1/brand"),
                                         {{QStringLiteral("subdomain"), QStringLiteral("acme")}}, {}, 8s));
    EXPECT_EQ(response.body->at("data").at("tenant_name"), "Acme");
    EXPECT_EQ(server->last().params.find("subdomain")->second, "acme");
}

TEST_F(HttpClientTls, ACaFileWithoutCertificatesIsRefused) {
    QFile garbage(dir.filePath(QStringLiteral("garbage.pem")));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("not a certificate\n");
    // Closing writes out what QFile has buffered; otherwise the client could find an empty file
    // and the test would prove something else.
    garbage.close();
    EXPECT_THROW(createPlainHttpClient(garbage.fileName()), std::invalid_argument);
}

// ---- threads

namespace {

// Where each step of a request ran: the chain's links and the caller after
// the answer. Transfers run on a thread of the client's own; none of this may.
struct ThreadRecorder : Interceptor {
    // The pointers are compared and not dereferenced.
    std::vector<QThread*> seen;
    QCoro::Task<HttpRequest> onRequest(HttpRequest request) override {
        seen.push_back(QThread::currentThread());
        co_return request;
    }
    QCoro::Task<> onResponse(const HttpRequest&, const HttpResponse&) override {
        seen.push_back(QThread::currentThread());
        co_return;
    }
    QCoro::Task<> onError(const HttpRequestError&) override {
        seen.push_back(QThread::currentThread());
        co_return;
    }
};

// The path and headers are taken by value so that they live in the coroutine's frame across the
// suspension. The client is a reference and must outlive the task.
QCoro::Task<QThread*> threadAfter(HttpClient& client, QString path, HttpHeaders headers) {
    // Success and failure both continue to the same last line, so one helper serves each row of
    // the table.
    try {
        co_await client.get(std::move(path), {}, std::move(headers));
    } catch (const HttpRequestError&) {
    }
    co_return QThread::currentThread();
}

}  // namespace

TEST(HttpClientThreads, EveryOutcomeResumesTheCallerOnItsOwnThread) {
    LoopbackServer server;
    server.answer("/api/v1/small", {200, R"({"ok":true})"});
    std::string big = "[";
    // The first record goes in without a comma; 20000 of them make about 249 kB.
    for (int i = 0; i < 20000; ++i) big += (i ? ",{\"id\":" : "{\"id\":") + std::to_string(i) + "}";
    big += "]";
    server.answer("/api/v1/big", {200, big});  // decoded on the thread pool
    server.answer("/api/v1/broken", {500, R"({"message":"x"})"});
    SilentServer silent;
    const struct {
        const char* what;
        QString origin, path;
        HttpHeaders headers;
    } cases[] = {
        {"a small answer", server.origin(), QStringLiteral("/api/v1/small"), {}},
        {"a large answer", server.origin(), QStringLiteral("/api/v1/big"), {}},
        {"an error status", server.origin(), QStringLiteral("/api/v1/broken"), {}},
        {"a request refused before it is sent", server.origin(), QStringLiteral("/api/v1/small"),
         {{QStringLiteral("Bad Name"), QStringLiteral("1")}}},
        {"nothing listening", closedPortOrigin(), QStringLiteral("/api/v1/small"), {}},
        {"no answer in time", silent.origin(), QStringLiteral("/api/v1/small"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto options = optionsFor(c.origin);
        options.receiveTimeout = 300ms;
        HttpClient client(options);
        auto recorder = std::make_shared<ThreadRecorder>();
        client.addInterceptor(recorder);
        EXPECT_EQ(run(threadAfter(client, c.path, c.headers)), QThread::currentThread());
        // One entry from onRequest and one from either onResponse or onError. The request with the
        // bad header name gives two as well, so it passes through the chain although nothing is
        // sent. An ASSERT, because the entries are indexed next.
        ASSERT_EQ(recorder->seen.size(), 2u);
        EXPECT_EQ(recorder->seen[0], QThread::currentThread());
        EXPECT_EQ(recorder->seen[1], QThread::currentThread());
    }
}

// ---- lifetime

namespace {

// Awaits an answer, then drops the only owner of the client that gave it.
QCoro::Task<int> answerThenDropClient(std::shared_ptr<std::shared_ptr<HttpClient>> owner, QString path) {
    try {
        const auto response = co_await (*owner)->get(path);
        // The client is destroyed while the caller is being resumed with its answer, so the client
        // must not touch its own members after that. The response is a local by now and outlives
        // it.
        owner->reset();
        co_return response.statusCode;
    } catch (const HttpRequestError& e) {
        owner->reset();
        // A failure without a status gives -1, which matches neither of the expected values.
        co_return e.statusCode().value_or(-1);
    }
}

}  // namespace

// The first request reads the roots on another thread; a client dropped
// meanwhile sends nothing.
TEST_F(HttpClientTls, ARequestWhoseClientGoesWhileTheRootsAreReadIsCancelled) {
    auto client = createHttpClient(config(tls.caFile), store);
    auto first = client->get(QStringLiteral("/api/v1/brand"));
    // Two requests, so that cancelling is checked both for the one that sets off the reading and
    // for the one that finds it already begun.
    auto second = client->get(QStringLiteral("/api/v1/brand"));
    client.reset();
    EXPECT_EQ(expectFailure(std::move(first)).kind(), HttpErrorKind::cancel);
    EXPECT_EQ(expectFailure(std::move(second)).kind(), HttpErrorKind::cancel);
    EXPECT_TRUE(server->received().empty());
}

TEST(HttpClientLifetime, DestroyingTheClientCancelsItsTransfersInFlight) {
    SilentServer silent;
    LogCapture log;
    auto client = createHttpClient(testConfig(silent.origin(), log), storeWith({{"access_token", "t"}}));
    std::vector<QCoro::Task<HttpResponse>> tasks;
    for (int i = 0; i < 3; ++i) tasks.push_back(client->get(QStringLiteral("/api/v1/attendance/sites/mine")));
    // Waiting for all three makes sure that the reset below meets transfers under way and not
    // requests still being prepared.
    ASSERT_TRUE(waitUntil([&] { return client->transfersInFlight() == 3; }));

    client.reset();

    for (auto& task : tasks) EXPECT_EQ(expectFailure(std::move(task)).kind(), HttpErrorKind::cancel);
    // A cancelled request still goes through the error side of the chain, once each, even though
    // its client is gone.
    EXPECT_EQ(log.text->count("Type: cancel"), 3);
}

TEST(HttpClientLifetime, DestroyingTheClientWhileARequestIsBeingSignedCancelsIt) {
    LoopbackServer server;
    LogCapture log;
    auto store = std::make_shared<InMemorySecureStore>(50ms);  // signing suspends
    auto client = createHttpClient(testConfig(server.origin(), log), store);
    auto task = client->get(QStringLiteral("/api/v1/attendance/sites/mine"));

    client.reset();

    EXPECT_EQ(expectFailure(std::move(task)).kind(), HttpErrorKind::cancel);
    // The store was still working on its 50 ms delay at the reset, so the request had not been
    // sent and must not be sent later.
    EXPECT_TRUE(server.received().empty());
}

// Closed by its owner while others still hold it: an answer that had
// arrived and was still being decoded is not handed on either.
TEST(HttpClientLifetime, AClientClosedWhileItsAnswerIsDecodedHandsNothingOn) {
    LoopbackServer server;
    std::string big = "[";
    // About 2.7 MB of small objects, enough for decoding to take noticeably longer than the step
    // from the wait to close() below.
    for (int i = 0; i < 200000; ++i) big += (i ? ",{\"id\":" : "{\"id\":") + std::to_string(i) + "}";
    big += "]";
    server.answer("/api/v1/big", {200, big});
    LogCapture log;
    // No time-outs: under a loaded machine the big answer may take seconds.
    auto config = testConfig(server.origin(), log);
    config.connectTimeout = config.receiveTimeout = std::chrono::milliseconds(0);
    auto client = createHttpClient(config, storeWith({}));
    auto task = client->get(QStringLiteral("/api/v1/big"));
    // Both waits are needed. The count is also 0 before the transfer starts, so the second alone
    // could pass too early. Once it has been 1 and returns to 0, the bytes are in and the decoding
    // remains.
    ASSERT_TRUE(waitUntil([&] { return client->transfersInFlight() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return client->transfersInFlight() == 0; }, std::chrono::seconds(60)));
    client->close();
    EXPECT_EQ(expectFailure(std::move(task)).kind(), HttpErrorKind::cancel);
    // And nothing new is sent.
    EXPECT_EQ(expectFailure(client->get(QStringLiteral("/api/v1/big"))).kind(), HttpErrorKind::cancel);
    // The one request is the first; the call made after close() was refused on this side.
    EXPECT_EQ(server.received().size(), 1u);
}

namespace {

// The request is taken by value, so the coroutine owns it until it ends. The string is a reference
// and has to outlive the coroutine; it stays empty while the caller is suspended.
QCoro::Task<> recordEnd(QCoro::Task<HttpResponse> request, QString& ended) {
    try {
        co_await request;
        ended = QStringLiteral("answered");
    } catch (const HttpRequestError& e) {
        ended = e.kindName();
    }
}

}  // namespace

// At shutdown the owner closes the client and the event loop ends soon after:
// settling lets every caller still waiting (on this client or one sharing
// its transport, sent or only handed over) resume, so none is left suspended.
TEST(HttpClientLifetime, SettlingAfterTheCloseResumesEveryCallerStillWaiting) {
    SilentServer silent;
    LogCapture log;
    auto config = testConfig(silent.origin(), log);
    config.connectTimeout = config.receiveTimeout = std::chrono::milliseconds(0);
    auto client = createHttpClient(config, storeWith({}));
    // A second client over the same transport. Its transfer counts in the first one's total, which
    // is why the wait below expects 2.
    auto shared = client->share({}, {});
    QString sent, sentShared, handedOver;
    auto a = recordEnd(client->get(QStringLiteral("/api/v1/a")), sent);
    auto b = recordEnd(shared->get(QStringLiteral("/api/v1/b")), sentShared);
    ASSERT_TRUE(waitUntil([&] { return client->transfersInFlight() == 2; }));
    // Started after the wait, with no event loop turn before close(), so this one is handed over
    // but not yet in flight.
    auto c = recordEnd(client->get(QStringLiteral("/api/v1/c")), handedOver);
    client->close();
    // After this call the strings are read without awaiting a, b or c, so settle() itself has to
    // bring each of them to its end. A caller left suspended would show as an empty string.
    client->settle();
    EXPECT_EQ(sent, "cancel");
    EXPECT_EQ(sentShared, "cancel");
    EXPECT_EQ(handedOver, "cancel");
}

TEST(HttpClientLifetime, TheCallerMayDestroyTheClientAsSoonAsItsRequestCompletes) {
    LoopbackServer server;
    server.answer("/api/v1/gone", {500, R"({"message":"x"})"});
    LogCapture log;
    // The first path has no answer set and gets the server's default success; the second fails, so
    // the client is dropped once from the normal path and once from the catch block.
    for (const char* path : {"/api/v1/ok", "/api/v1/gone"}) {
        SCOPED_TRACE(path);
        auto owner = std::make_shared<std::shared_ptr<HttpClient>>(
            createHttpClient(testConfig(server.origin(), log), storeWith({})));
        const int status = run(answerThenDropClient(owner, QString::fromLatin1(path)));
        EXPECT_EQ(status, QByteArray(path) == "/api/v1/ok" ? 200 : 500);
        // Confirms that the coroutine really let go of the client, without which the run would say
        // nothing about its destruction.
        EXPECT_FALSE(*owner);
    }
}

// A cookie the service sets never goes out again: one transport serves
// every session of the process, and the next user's requests must not
// carry the last one's.
TEST(HttpClient, KeepsNoCookie) {
    LoopbackServer server;
    server.handle("/set", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "session=abc; Path=/");
        res.set_content(R"({"ok":true})", "application/json");
    });
    HttpClient client(optionsFor(server.origin()));
    // A client sharing the transport is the case that matters here, as a cookie kept by the
    // transport would show up in its requests too.
    const auto shared = client.share({}, {});
    expectSuccess(client.get(QStringLiteral("/set")));
    expectSuccess(client.get(QStringLiteral("/next")));
    // Checked after a second request by the client that received the cookie, and below after one
    // by the client that shares its transport. The path is "/", so the cookie would apply to
    // "/next" if it had been kept.
    EXPECT_FALSE(server.last().hasHeader("Cookie")) << server.last().header("Cookie");
    expectSuccess(shared->get(QStringLiteral("/next")));
    EXPECT_FALSE(server.last().hasHeader("Cookie")) << server.last().header("Cookie");
}
