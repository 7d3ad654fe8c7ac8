#pragma once

#include "core/network/http_types.h"
#include "core/network/interceptor.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace vxgo {

namespace detail {
struct HttpClientCore;
}

struct HttpClientOptions {
    // Empty: every path is an absolute http(s) URL. Otherwise every path must
    // begin with "/" so that it can never change the host it goes to.
    QString baseUrl;
    HttpHeaders headers;
    // Zero means no limit.
    std::chrono::milliseconds connectTimeout{0};
    std::chrono::milliseconds receiveTimeout{0};
    // A PEM file whose certificates are trusted in addition to the system's.
    std::optional<QString> caFile;
};

// An HTTP client with an interceptor chain, made for JSON services.
//
// Requests complete with the answer (status 200..299) or raise
// HttpRequestError. Certificate errors are never ignored.
//
// Transfers run on a thread of the client's own, started by its first
// request; requests begin and resume on the thread that made them, which
// must run an event loop (the window's).
//
// Lifetime: the owner may destroy a client while requests are running. Those
// requests then fail with kind "cancel"; they resume from the event loop after
// the client is gone and never touch it again.
//
// No cookie is kept: the service speaks bearer tokens, and a cookie of one
// session must not go out with the next one's requests.
class HttpClient {
public:
    // Throws std::invalid_argument when the CA file holds no certificate.
    explicit HttpClient(HttpClientOptions options = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    QCoro::Task<HttpResponse> get(QString path, QueryParameters query = {}, HttpHeaders headers = {},
                                  std::optional<std::chrono::milliseconds> receiveTimeout = {});
    QCoro::Task<HttpResponse> post(QString path, Json body, HttpHeaders headers = {});
    QCoro::Task<HttpResponse> deleteResource(QString path, HttpHeaders headers = {});

    // A request with this client's base URL, default headers and time-outs.
    HttpRequest newRequest(QString method, QString path) const;
    QCoro::Task<HttpResponse> send(HttpRequest request);

    const HttpClientOptions& options() const;

    // A request takes the chain as it is when the request starts.
    void addInterceptor(std::shared_ptr<Interceptor> interceptor);
    // Inserts immediately before the last link (the logger stays last).
    void insertInterceptorBeforeLast(std::shared_ptr<Interceptor> interceptor);
    std::vector<std::shared_ptr<Interceptor>> interceptors() const;

    // Ends every request in flight as the destructor does, and every later
    // one, with kind "cancel": for an owner that goes while others still
    // hold the client, and whose data the answers would be stored in.
    void close();
    // After close(): runs the event loop until every request on the
    // transport has resumed (each with kind "cancel"), for at most `bound`,
    // so that no coroutine is left waiting on an answer once the loop ends.
    // Re-enters the event loop: shutdown and tests only.
    void settle(std::chrono::milliseconds bound = std::chrono::seconds(5));

    // A client on this one's transport (its thread and connections, its
    // trusted roots) with its base URL and time-outs, whose requests also
    // carry `headers` and pass through `chain` instead of this client's
    // links. Closing or destroying it ends its own requests only; closing
    // this client ends both.
    std::shared_ptr<HttpClient> share(HttpHeaders headers, std::vector<std::shared_ptr<Interceptor>> chain) const;

    // Requests whose transfer has started and not finished, on the whole
    // transport (tests, diagnostics).
    int transfersInFlight() const;

private:
    explicit HttpClient(std::shared_ptr<detail::HttpClientCore> core);

    std::shared_ptr<detail::HttpClientCore> _core;
};

}  // namespace vxgo
