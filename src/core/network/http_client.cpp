#include "core/network/http_client.h"

#include "core/network/logging_interceptor.h"
#include "core/network/pem.h"

#include <QCoreApplication>
#include <QFile>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QSslCertificate>
#include <QSslError>
#include <QSslConfiguration>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <array>
#include <coroutine>
#include <exception>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <variant>

namespace vxgo {

namespace {

// What one transfer learned before its reply finished.
struct Transfer {
    std::optional<HttpErrorKind> abortedAs;  // set by a time-out or by the client going away
    bool connected = false;
    QStringList tlsErrors;  // why the service's certificate was refused
    QByteArrayList chunks;  // the answer body as it arrived
};

struct InFlight {
    QPointer<QNetworkReply> reply;
    std::shared_ptr<Transfer> transfer;
};

}  // namespace

namespace detail {

// The roots trusted when a CA file is set: the system's and the file's.
// Reading the system's store costs a good fraction of a second of CPU, and
// parsing the file loads the TLS back-end. Neither is done before the window's
// first frame, nor on the window's thread: the first request that needs them
// starts the reading on the shared thread pool (which the application waits
// for when it quits, so a read cannot outlive it) and awaits it; later
// requests find them read. The file's form is checked when the client is built.
class TrustedRoots {
public:
    explicit TrustedRoots(QByteArray pem) : _pem(std::move(pem)) {}

    // `roots` must outlive the task: the client's core, which the request holds.
    static QCoro::Task<> ready(TrustedRoots& roots) {
        if (roots._ssl) co_return;
        if (!roots._reading) {
            auto promise = std::make_shared<QPromise<QList<QSslCertificate>>>();
            roots._reading = promise->future();
            promise->start();
            QThreadPool::globalInstance()->start([promise, pem = roots._pem] {
                promise->addResult(QSslConfiguration::systemCaCertificates() +
                                   QSslCertificate::fromData(pem, QSsl::Pem));
                promise->finish();
            });
        }
        const auto certificates = co_await qCoro(*roots._reading).waitForFinished();
        if (!roots._ssl) {
            QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
            ssl.setCaCertificates(certificates);
            roots._ssl = std::move(ssl);
        }
    }

    // Once ready() has ended.
    const QSslConfiguration& configuration() const { return *_ssl; }

private:
    QByteArray _pem;
    std::optional<QFuture<QList<QSslCertificate>>> _reading;
    std::optional<QSslConfiguration> _ssl;
};

struct HttpClientCore {
    HttpClientOptions options;
    std::optional<TrustedRoots> trusted;  // only when a CA file adds roots
    std::vector<std::shared_ptr<Interceptor>> interceptors;
    QNetworkAccessManager* network = nullptr;  // null once the client is gone
    std::vector<InFlight> inFlight;
};

}  // namespace detail

namespace {

using Core = detail::HttpClientCore;
using namespace std::chrono_literals;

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

// The characters of an HTTP token: visible ASCII but the separators.
constexpr std::array<bool, 128> kTokenCharacters = [] {
    std::array<bool, 128> table{};
    for (int c = 0x21; c < 0x7f; ++c) table[std::size_t(c)] = true;
    for (const char c : std::string_view("()<>@,;:\\\"/[]?={}")) table[std::size_t(c)] = false;
    return table;
}();

bool isToken(const QString& name) {
    if (name.isEmpty()) return false;
    for (const QChar c : name)
        if (c.unicode() >= 0x80 || !kTokenCharacters[c.unicode()]) return false;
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
    // A redirect to another origin would carry the bearer token, the tenant
    // header and (for 307/308) the body, a password included, to a host the
    // user never chose: only redirects within the origin are followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    if (core.trusted && scheme == QLatin1String("https")) request.setSslConfiguration(core.trusted->configuration());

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
    // Never ignored: only kept, so that the refusal says why.
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [transfer](const QList<QSslError>& errors) {
        for (const QSslError& error : errors) transfer->tlsErrors.append(error.errorString());
    });
    QObject::connect(reply, &QNetworkReply::requestSent, reply, connected);
    // The body is taken block by block as it arrives, so that a large answer
    // is never copied in one piece on the event loop.
    QObject::connect(reply, &QIODevice::readyRead, reply, [reply, transfer] {
        const qint64 available = reply->bytesAvailable();
        if (available > 0) transfer->chunks.append(reply->read(available));
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, connected);
    if (uploads) {
        QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [connected](qint64 sent, qint64) {
            if (sent > 0) connected();
        });
    }
}

// What the decoding of an answer gives back.
struct DecodedAnswer {
    std::optional<Json> body;
    std::shared_ptr<const QByteArray> logText;
    std::exception_ptr failure;
};

// Joins and decodes an answer body on the thread pool (and makes its log
// text when the chain prints bodies), then continues the request from the
// event loop. However large the body, its joining, parsing, printing and
// handing over never run on the event loop's thread; the one turn of the
// loop it costs is the turn a finished transfer waits for anyway.
//
// The outcome goes to `into`, a named local of the awaiting coroutine: QCoro
// awaits a copy of this object. Awaited as a named local, never as a
// temporary (see "Coroutines and GCC 12" in the README).
class OffLoopDecoding {
public:
    OffLoopDecoding(DecodedAnswer& into, QByteArrayList chunks, bool withLogText)
        : _into(&into), _chunks(std::move(chunks)), _withLogText(withLogText) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> next) {
        QThreadPool::globalInstance()->start([into = _into, chunks = std::exchange(_chunks, {}),
                                              withLogText = _withLogText, next]() mutable {
            try {
                const QByteArray bytes = chunks.size() == 1 ? chunks.front() : chunks.join();
                chunks.clear();
                into->body = decodeHttpBody(bytes);
                if (withLogText && into->body)
                    into->logText = std::make_shared<const QByteArray>(LoggingInterceptor::maskedBody(*into->body));
            } catch (...) {
                into->failure = std::current_exception();
            }
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [next] { next.resume(); }, Qt::QueuedConnection);
        });
    }
    void await_resume() const {
        if (_into->failure) std::rethrow_exception(_into->failure);
    }

private:
    DecodedAnswer* _into;
    QByteArrayList _chunks;
    bool _withLogText;
};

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

    if (!failure && core->trusted && request.url().startsWith(QLatin1String("https:"), Qt::CaseInsensitive))
        co_await detail::TrustedRoots::ready(*core->trusted);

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
            const QStringList tlsErrors = transfer->tlsErrors;
            QVariant statusAttribute;
            QNetworkReply::NetworkError code = QNetworkReply::OperationCanceledError;
            QString errorText;
            QByteArrayList chunks;
            if (finished) {
                statusAttribute = finished->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                code = finished->error();
                errorText = finished->errorString();
                chunks = std::move(transfer->chunks);
                if (finished->isOpen() && finished->bytesAvailable() > 0) chunks.append(finished->readAll());
                finished->deleteLater();
            }
            reply = finished = nullptr;

            const bool hasStatus = statusAttribute.isValid();
            const int status = statusAttribute.toInt();
            const bool answered = !abortedAs && hasStatus && !isNetworkLayerError(code);
            std::optional<Json> body;
            std::shared_ptr<const QByteArray> logText;
            if (answered && !chunks.isEmpty()) {
                const bool withLogText = std::any_of(chain.begin(), chain.end(), [](const auto& link) {
                    return link->printsAnswerBodies();
                });
                DecodedAnswer decoded;
                OffLoopDecoding decoding(decoded, std::move(chunks), withLogText);
                co_await decoding;
                body = std::move(decoded.body);
                logText = std::move(decoded.logText);
            } else {
                chunks.clear();
                co_await NextEventLoopTurn{};
            }

            // A client closed while its answer was being decoded hands
            // nothing on: its owner, and what the caller would store the
            // answer in, may be gone.
            if (abortedAs == HttpErrorKind::cancel || !core->network) {
                failure.emplace(HttpErrorKind::cancel, request, std::nullopt,
                                QStringLiteral("The HTTP client was closed"));
            } else if (abortedAs) {
                failure.emplace(*abortedAs, request, std::nullopt, describeTimeout(*abortedAs, request));
            } else if (answered) {
                HttpResponse answer{status, std::move(body), std::move(logText)};
                if (status >= 200 && status <= 299 && code == QNetworkReply::NoError) {
                    response = std::move(answer);
                } else if (status >= 200 && status <= 299) {
                    failure.emplace(HttpErrorKind::unknown, request, std::move(answer), errorText);
                } else {
                    failure.emplace(HttpErrorKind::badResponse, request, std::move(answer),
                                    QStringLiteral("The service answered with status %1").arg(status));
                }
            } else if (hasStatus && code == QNetworkReply::InsecureRedirectError) {
                // The redirect itself is the answer: the caller sees its status.
                HttpResponse redirect{status, std::nullopt};
                failure.emplace(HttpErrorKind::badResponse, request, std::move(redirect),
                                QStringLiteral("The service answered %1 with a redirect to another origin, "
                                               "which is not followed")
                                    .arg(status));
            } else if (code == QNetworkReply::NoError) {
                failure.emplace(HttpErrorKind::unknown, request, std::nullopt,
                                QStringLiteral("The answer carried no HTTP status"));
            } else {
                if (code == QNetworkReply::SslHandshakeFailedError && !tlsErrors.isEmpty())
                    errorText = QStringLiteral("The service's TLS certificate was refused: %1")
                                    .arg(tlsErrors.join(QStringLiteral("; ")));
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
    response->logText.reset();
    co_return std::move(*response);
}

}  // namespace

HttpClient::HttpClient(HttpClientOptions options)
    : _core(std::make_shared<Core>()), _network(std::make_unique<QNetworkAccessManager>()) {
    if (options.caFile) {
        QFile file(*options.caFile);
        QByteArray pem;
        if (file.open(QIODevice::ReadOnly)) pem = file.readAll();
        if (!holdsPemCertificate(pem))
            throw std::invalid_argument(
                QStringLiteral("ca-file: %1 holds no PEM certificate").arg(*options.caFile).toStdString());
        // The system's roots stay trusted; the file only adds to them.
        _core->trusted.emplace(std::move(pem));
    }
    _core->options = std::move(options);
    _core->network = _network.get();
}

HttpClient::~HttpClient() { close(); }

void HttpClient::close() {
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
