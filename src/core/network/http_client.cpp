/*
 * Carries a request through the interceptor chain, out to the network thread and back, then hands
 * the caller an answer or an error. The public calls build a request from the client's defaults
 * and end in run, a coroutine that holds the core by shared pointer and so can outlive the client.
 * Clients made by share have a core of their own but the same transport, so they use one network
 * thread and end together when the owning client closes.
 */
#include "core/network/http_client.h"

#include "core/network/http_transport.h"
#include "core/network/pem.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>
#include <variant>

namespace vxgo {

namespace detail {

struct HttpClientCore {
    HttpClientOptions options;
    std::vector<std::shared_ptr<Interceptor>> interceptors;
    std::shared_ptr<HttpTransport> transport = std::make_shared<HttpTransport>();
    // False for a client made by share: it may neither close the transport nor end its thread.
    bool ownsTransport = true;
    bool closed = false;  // this client's own requests

    bool isClosed() const { return closed || transport->closed; }
};

}  // namespace detail

namespace {

using Core = detail::HttpClientCore;
using detail::Outgoing;

Outgoing outgoing(const Core& core, const std::vector<std::shared_ptr<Interceptor>>& chain, const HttpRequest& r) {
    Outgoing out;
    out.request.method = r.method;
    out.request.baseUrl = r.baseUrl;
    out.request.path = r.path;
    out.request.query = r.query;
    out.request.headers = r.headers;
    out.request.connectTimeout = r.connectTimeout;
    out.request.receiveTimeout = r.receiveTimeout;
    // Replacing invalid UTF-8 keeps dump from throwing over it, which in run would happen outside
    // the try block and so skip the links' onError.
    if (r.body) out.body = QByteArray::fromStdString(r.body->dump(-1, ' ', false, Json::error_handler_t::replace));
    // The TLS configuration is set only when a CA file added roots and the URL is https; otherwise
    // ssl keeps its default.
    if (core.transport->trusted && r.url().startsWith(QLatin1String("https:"), Qt::CaseInsensitive))
        out.ssl = core.transport->trusted->configuration();
    out.withLogText =
        std::any_of(chain.begin(), chain.end(), [](const auto& link) { return link->printsAnswerBodies(); });
    return out;
}

QCoro::Task<HttpResponse> run(std::shared_ptr<Core> core, HttpRequest request) {
    // The chain as it is now; later attachments do not change a running request.
    const auto chain = core->interceptors;
    // Failures are kept here instead of being handled in the catch blocks, because C++ allows no
    // co_await inside a handler and onError has to be awaited.
    std::optional<HttpRequestError> failure;

    try {
        // Each link gets the request the one before it returned. The first that throws ends the
        // preparation, and nothing is sent.
        for (const auto& link : chain) request = co_await link->onRequest(request);
    } catch (const HttpRequestError& e) {
        failure = e;
    } catch (const std::exception& e) {
        failure.emplace(HttpErrorKind::unknown, request, std::nullopt, QString::fromUtf8(e.what()));
    } catch (...) {
        failure.emplace(HttpErrorKind::unknown, request, std::nullopt,
                        QStringLiteral("The request could not be prepared"));
    }

    const auto transport = core->transport;
    if (!failure && transport->trusted && request.url().startsWith(QLatin1String("https:"), Qt::CaseInsensitive))
        co_await detail::TrustedRoots::ready(*transport->trusted);

    std::optional<HttpResponse> response;
    // Checked after the awaits above, as the client may be closed during them. It also stands
    // before the thread is created, so a request resuming after the owner's destructor cannot
    // start a new thread.
    if (!failure && core->isClosed()) {
        failure.emplace(HttpErrorKind::cancel, request, std::nullopt,
                        QStringLiteral("The HTTP client was closed"));
    }
    if (!failure) {
        if (!transport->thread) transport->thread = std::make_unique<detail::NetworkThread>();
        detail::TransferOutcome outcome;
        detail::OnNetworkThread sending(*transport->thread, outgoing(*core, chain, request), outcome);
        co_await sending;

        // A client closed while its answer was being decoded hands nothing
        // on: its owner, and what the caller would store the answer in, may
        // be gone.
        if (core->isClosed()) outcome.abortedAs = HttpErrorKind::cancel;
        auto settled = detail::settle(std::move(outcome), request);
        if (auto* answer = std::get_if<HttpResponse>(&settled))
            response = std::move(*answer);
        else
            failure = std::move(std::get<HttpRequestError>(settled));
    }

    // Links are told in chain order, the same as for requests, including those whose onRequest was
    // not reached. The error is then raised to the caller.
    if (failure) {
        for (const auto& link : chain) co_await link->onError(*failure);
        throw *failure;
    }
    // This runs outside the try block, so an exception from a link's onResponse goes straight to
    // the caller without onError.
    for (const auto& link : chain) co_await link->onResponse(request, *response);
    response->logText.reset();
    co_return std::move(*response);
}

}  // namespace

HttpClient::HttpClient(HttpClientOptions options)
    : _core(std::make_shared<Core>()) {
    if (options.caFile) {
        QFile file(*options.caFile);
        QByteArray pem;
        if (file.open(QIODevice::ReadOnly)) pem = file.readAll();
        // A file that cannot be opened leaves pem empty and meets the same check.
        if (!holdsPemCertificate(pem))
            throw std::invalid_argument(
                QStringLiteral("ca-file: %1 holds no PEM certificate").arg(*options.caFile).toStdString());
        // The system's roots stay trusted; the file only adds to them.
        _core->transport->trusted.emplace(std::move(pem));
    }
    _core->options = std::move(options);
}

HttpClient::HttpClient(std::shared_ptr<detail::HttpClientCore> core) : _core(std::move(core)) {}

HttpClient::~HttpClient() {
    close();
    // Joins the network thread; its requests resume later from the event
    // loop and find the client closed.
    if (_core->ownsTransport) _core->transport->thread.reset();
}

void HttpClient::close() {
    // The flags are set before the thread is closed, so requests that resume because of it already
    // find the client closed.
    _core->closed = true;
    if (!_core->ownsTransport) return;
    _core->transport->closed = true;
    if (_core->transport->thread) _core->transport->thread->close();
}

void HttpClient::settle(std::chrono::milliseconds bound) {
    const auto& thread = _core->transport->thread;
    if (!thread) return;
    const auto awaited = thread->awaited();
    const QDeadlineTimer deadline(bound);
    // The loop reads only the locals, not the client. The 10 ms limit on each pass makes it look
    // at the counter and the deadline again even while events keep coming.
    while (*awaited > 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
}

std::shared_ptr<HttpClient> HttpClient::share(HttpHeaders headers,
                                              std::vector<std::shared_ptr<Interceptor>> chain) const {
    auto core = std::make_shared<detail::HttpClientCore>();
    core->options = _core->options;
    core->options.headers.merge(headers);
    core->interceptors = std::move(chain);
    core->transport = _core->transport;
    core->ownsTransport = false;
    // std::make_shared could not reach the private constructor.
    return std::shared_ptr<HttpClient>(new HttpClient(std::move(core)));
}

const HttpClientOptions& HttpClient::options() const { return _core->options; }

HttpRequest HttpClient::newRequest(QString method, QString path) const {
    HttpRequest r;
    r.method = std::move(method);
    r.baseUrl = _core->options.baseUrl;
    r.path = std::move(path);
    r.headers = _core->options.headers;
    r.connectTimeout = _core->options.connectTimeout;
    r.receiveTimeout = _core->options.receiveTimeout;
    return r;
}

// Sends the request as it stands: the defaults are filled in by newRequest, so one built by hand
// goes without them.
QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request) { return run(_core, std::move(request)); }

QCoro::Task<HttpResponse> HttpClient::get(QString path, QueryParameters query, HttpHeaders headers,
                                          std::optional<std::chrono::milliseconds> receiveTimeout) {
    HttpRequest r = newRequest(QStringLiteral("GET"), std::move(path));
    r.query = std::move(query);
    r.headers.merge(headers);
    if (receiveTimeout) r.receiveTimeout = *receiveTimeout;
    return send(std::move(r));
}

QCoro::Task<HttpResponse> HttpClient::post(QString path, Json body, HttpHeaders headers) {
    HttpRequest r = newRequest(QStringLiteral("POST"), std::move(path));
    r.headers.merge(headers);
    r.body = std::move(body);
    return send(std::move(r));
}

QCoro::Task<HttpResponse> HttpClient::deleteResource(QString path, HttpHeaders headers) {
    HttpRequest r = newRequest(QStringLiteral("DELETE"), std::move(path));
    r.headers.merge(headers);
    return send(std::move(r));
}

void HttpClient::addInterceptor(std::shared_ptr<Interceptor> interceptor) {
    _core->interceptors.push_back(std::move(interceptor));
}

void HttpClient::insertInterceptorBeforeLast(std::shared_ptr<Interceptor> interceptor) {
    auto& chain = _core->interceptors;
    // An empty chain has no last link, and end() - 1 would be invalid. With links A and L,
    // inserting B gives A, B, L.
    chain.insert(chain.empty() ? chain.end() : chain.end() - 1, std::move(interceptor));
}

std::vector<std::shared_ptr<Interceptor>> HttpClient::interceptors() const { return _core->interceptors; }

int HttpClient::transfersInFlight() const {
    const auto& thread = _core->transport->thread;
    return thread ? thread->transfers() : 0;
}

}  // namespace vxgo
