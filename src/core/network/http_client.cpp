#include "core/network/http_client.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>
#include <QFuture>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <coroutine>
#include <stdexcept>
#include <variant>

namespace vxgo {

namespace {

// What one transfer learned before its reply finished.
struct Transfer {
    std::optional<HttpErrorKind> abortedAs;  // set by a time-out or by the client going away
    bool connected = false;
};

struct InFlight {
    QPointer<QNetworkReply> reply;
    std::shared_ptr<Transfer> transfer;
};

}  // namespace

namespace detail {

struct HttpClientCore {
    HttpClientOptions options;
    std::optional<QSslConfiguration> ssl;  // only when a CA file adds roots
    std::vector<std::shared_ptr<Interceptor>> interceptors;
    QNetworkAccessManager* network = nullptr;  // null once the client is gone
    std::vector<InFlight> inFlight;
};

}  // namespace detail

namespace {

using Core = detail::HttpClientCore;
using namespace std::chrono_literals;

// Answers at least this large are decoded on the thread pool, so a body of
// several megabytes never stalls the event loop.
constexpr qsizetype kDecodeOnWorkerFrom = 64 * 1024;

// Continues the awaiting coroutine from the event loop on a fresh stack. The
// transport's signals may fire inside a destructor or inside the reply's own
// emission; nothing after a finished transfer should run there.
struct NextEventLoopTurn {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> next) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [next] { next.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

bool isToken(const QString& name) {
    if (name.isEmpty()) return false;
    static const QString kSeparators = QStringLiteral("()<>@,;:\\\"/[]?={} \t");
    for (const QChar c : name)
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f || kSeparators.contains(c)) return false;
    return true;
}

bool isFieldValue(const QString& value) {
    for (const QChar c : value)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.isNull()) return false;
    return true;
}

struct Prepared {
    QNetworkRequest request;
    QByteArray body;
};

// Turns the request into what the transport sends, or explains why it cannot.
std::variant<Prepared, QString> prepare(const Core& core, const HttpRequest& r) {
    if (!r.baseUrl.isEmpty() && !r.path.startsWith(QLatin1Char('/')))
        return QStringLiteral("The path \"%1\" does not begin with \"/\"").arg(r.path);
    const QString text = r.url();
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) return QStringLiteral("Malformed URL \"%1\": %2").arg(text, url.errorString());
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return QStringLiteral("Unsupported URL \"%1\": only http and https are allowed").arg(text);
    if (url.host().isEmpty()) return QStringLiteral("Malformed URL \"%1\": no host").arg(text);

    if (!r.query.empty()) {
        QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
        for (const auto& [name, value] : r.query) {
            if (!query.isEmpty()) query += '&';
            query += QUrl::toPercentEncoding(name);
            query += '=';
            query += QUrl::toPercentEncoding(value);
        }
        url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    }

    QNetworkRequest request(url);
    for (const auto& [name, value] : r.headers.entries()) {
        if (!isToken(name)) return QStringLiteral("Invalid header name \"%1\"").arg(name);
        if (!isFieldValue(value)) return QStringLiteral("Invalid value of header \"%1\"").arg(name);
        request.setRawHeader(name.toLatin1(), value.toUtf8());
    }
    // HTTP/1.1 only: the connect/receive split below relies on requestSent,
    // which is what HTTP/1.1 connections report once the request is out.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (core.ssl && scheme == QLatin1String("https")) request.setSslConfiguration(*core.ssl);

    QByteArray body;
    if (r.body) body = QByteArray::fromStdString(r.body->dump(-1, ' ', false, Json::error_handler_t::replace));
    return Prepared{std::move(request), std::move(body)};
}

QNetworkReply* start(QNetworkAccessManager& network, const HttpRequest& r, const Prepared& p) {
    const QByteArray verb = r.method.toUpper().toLatin1();
    if (verb == "GET") return network.get(p.request);
    if (verb == "POST") return network.post(p.request, p.body);
    if (verb == "PUT") return network.put(p.request, p.body);
    if (verb == "DELETE" && p.body.isEmpty()) return network.deleteResource(p.request);
    return network.sendCustomRequest(p.request, verb, p.body);
}

// The connect phase lasts until the request is out (or the first byte of the
// upload or of the answer shows that a connection exists); the receive phase
// then lasts until the answer is complete. One timer serves both phases.
void watchPhases(QNetworkReply* reply, const std::shared_ptr<Transfer>& transfer, bool uploads,
                 std::chrono::milliseconds connectTimeout, std::chrono::milliseconds receiveTimeout) {
    QTimer* timer = nullptr;
    if (connectTimeout > 0ms || receiveTimeout > 0ms) {
        timer = new QTimer(reply);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, reply, [reply, transfer] {
            if (!transfer->abortedAs)
                transfer->abortedAs =
                    transfer->connected ? HttpErrorKind::receiveTimeout : HttpErrorKind::connectionTimeout;
            reply->abort();
        });
        if (connectTimeout > 0ms) timer->start(connectTimeout);
    }
    auto connected = [transfer, timer, receiveTimeout] {
        if (transfer->connected) return;
        transfer->connected = true;
        if (!timer) return;
        if (receiveTimeout > 0ms)
            timer->start(receiveTimeout);
        else
            timer->stop();
    };
    QObject::connect(reply, &QNetworkReply::requestSent, reply, connected);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, connected);
    if (uploads) {
        QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [connected](qint64 sent, qint64) {
            if (sent > 0) connected();
        });
    }
}

// The decoded value travels in a shared pointer: awaiting a QFuture hands out
// a copy of its result, and copying a large document on the event loop is
// exactly the stall this avoids.
using Decoded = std::shared_ptr<std::optional<Json>>;

QFuture<Decoded> decodeOnWorker(QByteArray bytes) {
    auto promise = std::make_shared<QPromise<Decoded>>();
    QFuture<Decoded> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, bytes] {
        promise->addResult(std::make_shared<std::optional<Json>>(decodeHttpBody(bytes)));
        promise->finish();
    });
    return future;
}

bool isNetworkLayerError(QNetworkReply::NetworkError code) {
    return code > QNetworkReply::NoError && code < QNetworkReply::ContentAccessDenied;
}

// What the transport's failure means when no answer arrived.
HttpErrorKind kindWithoutAnswer(QNetworkReply::NetworkError code, bool connected) {
    switch (code) {
    case QNetworkReply::OperationCanceledError: return HttpErrorKind::cancel;
    case QNetworkReply::TimeoutError:
        return connected ? HttpErrorKind::receiveTimeout : HttpErrorKind::connectionTimeout;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::UnknownProxyError:
        return HttpErrorKind::connectionError;
    default: return HttpErrorKind::unknown;
    }
}

QString describeTimeout(HttpErrorKind kind, const HttpRequest& r) {
    if (kind == HttpErrorKind::connectionTimeout)
        return QStringLiteral("No connection within %1 ms").arg(r.connectTimeout.count());
    return QStringLiteral("No complete answer within %1 ms").arg(r.receiveTimeout.count());
}

QCoro::Task<HttpResponse> run(std::shared_ptr<Core> core, HttpRequest request) {
    // The chain as it is now; later attachments do not change a running request.
    const auto chain = core->interceptors;
    std::optional<HttpRequestError> failure;

    try {
        for (const auto& link : chain) request = co_await link->onRequest(request);
    } catch (const HttpRequestError& e) {
        failure = e;
    } catch (const std::exception& e) {
        failure.emplace(HttpErrorKind::unknown, request, std::nullopt, QString::fromUtf8(e.what()));
    } catch (...) {
        failure.emplace(HttpErrorKind::unknown, request, std::nullopt,
                        QStringLiteral("The request could not be prepared"));
    }

    std::optional<HttpResponse> response;
    if (!failure && !core->network) {
        failure.emplace(HttpErrorKind::cancel, request, std::nullopt,
                        QStringLiteral("The HTTP client was closed"));
    }
    if (!failure) {
        auto prepared = prepare(*core, request);
        if (auto* why = std::get_if<QString>(&prepared)) {
            failure.emplace(HttpErrorKind::unknown, request, std::nullopt, *why);
        } else {
            QNetworkReply* reply = start(*core->network, request, std::get<Prepared>(prepared));
            auto transfer = std::make_shared<Transfer>();
            watchPhases(reply, transfer, !std::get<Prepared>(prepared).body.isEmpty(), request.connectTimeout,
                        request.receiveTimeout);
            core->inFlight.push_back({reply, transfer});

            QNetworkReply* finished = co_await reply;

            std::erase_if(core->inFlight, [reply](const InFlight& f) { return f.reply == reply; });
            // Taken at once: a phase timer may still fire before the reply is deleted.
            const auto abortedAs = finished ? transfer->abortedAs : HttpErrorKind::cancel;
            const bool connected = transfer->connected;
            QVariant statusAttribute;
            QNetworkReply::NetworkError code = QNetworkReply::OperationCanceledError;
            QString errorText;
            QByteArray bytes;
            if (finished) {
                statusAttribute = finished->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                code = finished->error();
                errorText = finished->errorString();
                if (finished->isOpen()) bytes = finished->readAll();
                finished->deleteLater();
            }
            reply = finished = nullptr;
            co_await NextEventLoopTurn{};

            const bool hasStatus = statusAttribute.isValid();
            const int status = statusAttribute.toInt();
            if (abortedAs == HttpErrorKind::cancel) {
                failure.emplace(HttpErrorKind::cancel, request, std::nullopt,
                                QStringLiteral("The HTTP client was closed"));
            } else if (abortedAs) {
                failure.emplace(*abortedAs, request, std::nullopt, describeTimeout(*abortedAs, request));
            } else if (hasStatus && !isNetworkLayerError(code)) {
                // Kept out of the braced initialiser
                // (see "Coroutines and GCC 12" in the README).
                std::optional<Json> body;
                if (bytes.size() < kDecodeOnWorkerFrom) {
                    body = decodeHttpBody(bytes);
                } else {
                    const Decoded decoded = co_await decodeOnWorker(std::move(bytes));
                    body = std::move(*decoded);
                }
                HttpResponse answer{status, std::move(body)};
                if (status >= 200 && status <= 299 && code == QNetworkReply::NoError) {
                    response = std::move(answer);
                } else if (status >= 200 && status <= 299) {
                    failure.emplace(HttpErrorKind::unknown, request, std::move(answer), errorText);
                } else {
                    failure.emplace(HttpErrorKind::badResponse, request, std::move(answer),
                                    QStringLiteral("The service answered with status %1").arg(status));
                }
            } else if (code == QNetworkReply::NoError) {
                failure.emplace(HttpErrorKind::unknown, request, std::nullopt,
                                QStringLiteral("The answer carried no HTTP status"));
            } else {
                failure.emplace(kindWithoutAnswer(code, connected), request, std::nullopt,
                                errorText);
            }
        }
    }

    if (failure) {
        for (const auto& link : chain) co_await link->onError(*failure);
        throw *failure;
    }
    for (const auto& link : chain) co_await link->onResponse(request, *response);
    co_return std::move(*response);
}

}  // namespace

HttpClient::HttpClient(HttpClientOptions options)
    : _core(std::make_shared<Core>()), _network(std::make_unique<QNetworkAccessManager>()) {
    if (options.caFile) {
        const auto extra = QSslCertificate::fromPath(*options.caFile, QSsl::Pem);
        if (extra.isEmpty())
            throw std::invalid_argument(
                QStringLiteral("ca-file: %1 holds no PEM certificate").arg(*options.caFile).toStdString());
        // The system's roots stay trusted; the file only adds to them.
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setCaCertificates(QSslConfiguration::systemCaCertificates() + extra);
        _core->ssl = std::move(ssl);
    }
    _core->options = std::move(options);
    _core->network = _network.get();
}

HttpClient::~HttpClient() {
    _core->network = nullptr;
    // Aborting finishes each reply at once; its request resumes later from the
    // event loop, by which time the manager below is gone.
    const auto inFlight = std::exchange(_core->inFlight, {});
    for (const auto& f : inFlight) {
        if (!f.reply) continue;
        if (!f.transfer->abortedAs) f.transfer->abortedAs = HttpErrorKind::cancel;
        f.reply->abort();
    }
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
    chain.insert(chain.empty() ? chain.end() : chain.end() - 1, std::move(interceptor));
}

std::vector<std::shared_ptr<Interceptor>> HttpClient::interceptors() const { return _core->interceptors; }

int HttpClient::transfersInFlight() const { return static_cast<int>(_core->inFlight.size()); }

}  // namespace vxgo
