#include "core/network/http_client.h"

#include "core/network/logging_interceptor.h"
#include "core/network/pem.h"

#include <QCoreApplication>
#include <QFile>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QSslCertificate>
#include <QSslError>
#include <QSslConfiguration>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <array>
#include <atomic>
#include <coroutine>
#include <exception>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <variant>

namespace vxgo {

namespace {

// What one transfer learned before its reply finished. The network thread's.
struct Transfer {
    std::optional<HttpErrorKind> abortedAs;  // set by a time-out or by the client going away
    bool connected = false;
    bool ended = false;
    QStringList tlsErrors;  // why the service's certificate was refused
    QByteArrayList chunks;  // the answer body as it arrived
};

struct InFlight {
    QPointer<QNetworkReply> reply;
    std::shared_ptr<Transfer> transfer;
};

// A request as the network thread sends it. The decoded body stays with the
// window's thread (the chain and a failure keep the request); its text goes.
struct Outgoing {
    HttpRequest request;  // without its body
    QByteArray body;
    std::optional<QSslConfiguration> ssl;  // the roots a CA file adds, for https
    bool withLogText = false;              // a link of the chain prints answer bodies
};

// How a transfer ended, handed from the network thread to the window's.
struct Outcome {
    std::optional<QString> refused;  // why the request could not be sent at all
    std::optional<HttpErrorKind> abortedAs;
    bool connected = false;
    QStringList tlsErrors;
    QVariant statusAttribute;
    QNetworkReply::NetworkError code = QNetworkReply::OperationCanceledError;
    QString errorText;
    bool answered = false;
    std::optional<Json> body;
    std::shared_ptr<const QByteArray> logText;
    std::exception_ptr decodeFailure;
};

// The service speaks bearer tokens and nothing of ours uses cookies. Kept,
// a cookie set in one user's session would go out with the requests of the
// next user's, since one transport serves the whole process.
class NoCookieJar : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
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

// The thread every transfer of one client runs on. The access manager's
// work for each request (its replies' many signal connections and emissions,
// the phase timers, taking the body block by block) and the decoding of small
// answers stay off the window's thread, which sees one event per request:
// its completion.
class NetworkThread {
public:
    NetworkThread() {
        _thread.setObjectName(QStringLiteral("vxgo-http"));
        _context.moveToThread(&_thread);
        _thread.start();
    }
    // Ends what is in flight (each request then resumes with kind "cancel")
    // and waits for the thread.
    ~NetworkThread() {
        close();
        QThread* here = QThread::currentThread();
        // Quit from the last job: a quit from here could end the thread's
        // loop before it has run the jobs posted to it.
        post([this, here] {
            abortAll();
            delete _network;
            _network = nullptr;
            _context.moveToThread(here);
            _thread.quit();
        });
        _thread.wait();
    }
    NetworkThread(const NetworkThread&) = delete;
    NetworkThread& operator=(const NetworkThread&) = delete;

    template <class Job>
    void post(Job&& job) {
        QMetaObject::invokeMethod(&_context, std::forward<Job>(job), Qt::QueuedConnection);
    }

    // From any thread: nothing starts any more, and what runs is aborted.
    void close() {
        if (_closed.exchange(true)) return;
        post([this] { abortAll(); });
    }
    bool isClosed() const { return _closed; }

    // Transfers started and not finished; read from any thread.
    int transfers() const { return _transfers; }

    // The rest only on the network thread.
    QNetworkAccessManager& network() {
        if (!_network) {
            _network = new QNetworkAccessManager;
            _network->setCookieJar(new NoCookieJar(_network));
        }
        return *_network;
    }
    void started(QNetworkReply* reply, std::shared_ptr<Transfer> transfer) {
        _inFlight.push_back({reply, std::move(transfer)});
        ++_transfers;
    }
    void finished(QNetworkReply* reply) {
        std::erase_if(_inFlight, [reply](const InFlight& f) { return f.reply == reply; });
        --_transfers;
    }

private:
    void abortAll() {
        // Aborting finishes each reply at once, inside this loop.
        const auto inFlight = _inFlight;
        for (const auto& f : inFlight) {
            if (!f.reply) continue;
            if (!f.transfer->abortedAs) f.transfer->abortedAs = HttpErrorKind::cancel;
            f.reply->abort();
        }
    }

    QThread _thread;
    QObject _context;  // the thread's jobs run in its name
    QNetworkAccessManager* _network = nullptr;
    std::vector<InFlight> _inFlight;
    std::atomic<int> _transfers{0};
    std::atomic<bool> _closed{false};
};

// What the clients made from one client (HttpClient::share) have in common:
// the thread their transfers run on, with its connections, and the roots
// they trust. It closes only with the client that made it.
struct HttpTransport {
    std::optional<TrustedRoots> trusted;  // only when a CA file adds roots
    std::unique_ptr<NetworkThread> thread;  // started by the first transfer
    bool closed = false;
};

struct HttpClientCore {
    HttpClientOptions options;
    std::vector<std::shared_ptr<Interceptor>> interceptors;
    std::shared_ptr<HttpTransport> transport = std::make_shared<HttpTransport>();
    bool ownsTransport = true;
    bool closed = false;  // this client's own requests

    bool isClosed() const { return closed || transport->closed; }
};

}  // namespace detail

namespace {

using Core = detail::HttpClientCore;
using namespace std::chrono_literals;

// Continues a coroutine of the window's thread from its event loop.
void resumeOnWindowThread(std::coroutine_handle<> next) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [next] { next.resume(); }, Qt::QueuedConnection);
}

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

// Turns the request into what the transport sends, or explains why it cannot.
std::variant<QNetworkRequest, QString> prepare(const Outgoing& out) {
    const HttpRequest& r = out.request;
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
    if (out.ssl && scheme == QLatin1String("https")) request.setSslConfiguration(*out.ssl);
    return request;
}

QNetworkReply* start(QNetworkAccessManager& network, const QNetworkRequest& request, const Outgoing& out) {
    const QByteArray verb = out.request.method.toUpper().toLatin1();
    if (verb == "GET") return network.get(request);
    if (verb == "POST") return network.post(request, out.body);
    if (verb == "PUT") return network.put(request, out.body);
    if (verb == "DELETE" && out.body.isEmpty()) return network.deleteResource(request);
    return network.sendCustomRequest(request, verb, out.body);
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

// Answers up to this size are decoded on the network thread; larger ones on
// the thread pool, so that one big answer does not hold up the other
// transfers' time-outs and bodies.
constexpr qsizetype kDecodedInPlace = 64 * 1024;

// Joins and decodes an answer body (and makes its log text when the chain
// prints bodies), then resumes the request on the window's thread.
void decodeThenResume(QByteArrayList chunks, bool withLogText, Outcome* into, std::coroutine_handle<> next) {
    qsizetype size = 0;
    for (const QByteArray& chunk : chunks) size += chunk.size();
    auto decode = [chunks = std::move(chunks), withLogText, into, next]() mutable {
        try {
            const QByteArray bytes = chunks.size() == 1 ? chunks.front() : chunks.join();
            chunks.clear();
            into->body = decodeHttpBody(bytes);
            if (withLogText && into->body)
                into->logText = std::make_shared<const QByteArray>(LoggingInterceptor::maskedBody(*into->body));
        } catch (...) {
            into->decodeFailure = std::current_exception();
        }
        resumeOnWindowThread(next);
    };
    if (size <= kDecodedInPlace)
        decode();
    else
        QThreadPool::globalInstance()->start(std::move(decode));
}

// On the network thread: sends the request and, once its reply has finished,
// fills `into` and resumes the request on the window's thread.
void transfer(detail::NetworkThread& side, const Outgoing& out, Outcome* into, std::coroutine_handle<> next) {
    if (side.isClosed()) {
        into->abortedAs = HttpErrorKind::cancel;
        resumeOnWindowThread(next);
        return;
    }
    auto prepared = prepare(out);
    if (auto* why = std::get_if<QString>(&prepared)) {
        into->refused = std::move(*why);
        resumeOnWindowThread(next);
        return;
    }
    QNetworkReply* reply = start(side.network(), std::get<QNetworkRequest>(prepared), out);
    auto state = std::make_shared<Transfer>();
    watchPhases(reply, state, !out.body.isEmpty(), out.request.connectTimeout, out.request.receiveTimeout);
    side.started(reply, state);
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [&side, reply, state, into, next, withLogText = out.withLogText] {
        if (std::exchange(state->ended, true)) return;
        side.finished(reply);
        // Taken at once: a phase timer may still fire before the reply is deleted.
        into->abortedAs = state->abortedAs;
        into->connected = state->connected;
        into->tlsErrors = state->tlsErrors;
        into->statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        into->code = reply->error();
        into->errorText = reply->errorString();
        QByteArrayList chunks = std::move(state->chunks);
        if (reply->isOpen() && reply->bytesAvailable() > 0) chunks.append(reply->readAll());
        reply->deleteLater();
        into->answered = !into->abortedAs && into->statusAttribute.isValid() && !isNetworkLayerError(into->code);
        if (into->answered && !chunks.isEmpty())
            decodeThenResume(std::move(chunks), withLogText, into, next);
        else
            resumeOnWindowThread(next);
    });
}

// Hands the request to the network thread and resumes with its outcome.
//
// The outcome goes to `into`, a named local of the awaiting coroutine: QCoro
// awaits a copy of this object. Awaited as a named local, never as a
// temporary (see "Coroutines and GCC 12" in the README).
class OnNetworkThread {
public:
    OnNetworkThread(detail::NetworkThread& side, Outgoing out, Outcome& into)
        : _side(&side), _out(std::move(out)), _into(&into) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> next) {
        _side->post([side = _side, out = std::move(_out), into = _into, next] { transfer(*side, out, into, next); });
    }
    void await_resume() const {
        if (_into->decodeFailure) std::rethrow_exception(_into->decodeFailure);
    }

private:
    detail::NetworkThread* _side;
    Outgoing _out;
    Outcome* _into;
};

Outgoing outgoing(const Core& core, const std::vector<std::shared_ptr<Interceptor>>& chain, const HttpRequest& r) {
    Outgoing out;
    out.request.method = r.method;
    out.request.baseUrl = r.baseUrl;
    out.request.path = r.path;
    out.request.query = r.query;
    out.request.headers = r.headers;
    out.request.connectTimeout = r.connectTimeout;
    out.request.receiveTimeout = r.receiveTimeout;
    if (r.body) out.body = QByteArray::fromStdString(r.body->dump(-1, ' ', false, Json::error_handler_t::replace));
    if (core.transport->trusted && r.url().startsWith(QLatin1String("https:"), Qt::CaseInsensitive))
        out.ssl = core.transport->trusted->configuration();
    out.withLogText =
        std::any_of(chain.begin(), chain.end(), [](const auto& link) { return link->printsAnswerBodies(); });
    return out;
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

    const auto transport = core->transport;
    if (!failure && transport->trusted && request.url().startsWith(QLatin1String("https:"), Qt::CaseInsensitive))
        co_await detail::TrustedRoots::ready(*transport->trusted);

    std::optional<HttpResponse> response;
    if (!failure && core->isClosed()) {
        failure.emplace(HttpErrorKind::cancel, request, std::nullopt,
                        QStringLiteral("The HTTP client was closed"));
    }
    if (!failure) {
        if (!transport->thread) transport->thread = std::make_unique<detail::NetworkThread>();
        Outcome outcome;
        OnNetworkThread sending(*transport->thread, outgoing(*core, chain, request), outcome);
        co_await sending;

        const auto& abortedAs = outcome.abortedAs;
        const bool hasStatus = outcome.statusAttribute.isValid();
        const int status = outcome.statusAttribute.toInt();
        const auto code = outcome.code;
        // A client closed while its answer was being decoded hands nothing
        // on: its owner, and what the caller would store the answer in, may
        // be gone.
        if (abortedAs == HttpErrorKind::cancel || core->isClosed()) {
            failure.emplace(HttpErrorKind::cancel, request, std::nullopt,
                            QStringLiteral("The HTTP client was closed"));
        } else if (outcome.refused) {
            failure.emplace(HttpErrorKind::unknown, request, std::nullopt, *outcome.refused);
        } else if (abortedAs) {
            failure.emplace(*abortedAs, request, std::nullopt, describeTimeout(*abortedAs, request));
        } else if (outcome.answered) {
            HttpResponse answer{status, std::move(outcome.body), std::move(outcome.logText)};
            if (status >= 200 && status <= 299 && code == QNetworkReply::NoError) {
                response = std::move(answer);
            } else if (status >= 200 && status <= 299) {
                failure.emplace(HttpErrorKind::unknown, request, std::move(answer), outcome.errorText);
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
            QString errorText = outcome.errorText;
            if (code == QNetworkReply::SslHandshakeFailedError && !outcome.tlsErrors.isEmpty())
                errorText = QStringLiteral("The service's TLS certificate was refused: %1")
                                .arg(outcome.tlsErrors.join(QStringLiteral("; ")));
            failure.emplace(kindWithoutAnswer(code, outcome.connected), request, std::nullopt, errorText);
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
    : _core(std::make_shared<Core>()) {
    if (options.caFile) {
        QFile file(*options.caFile);
        QByteArray pem;
        if (file.open(QIODevice::ReadOnly)) pem = file.readAll();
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
    _core->closed = true;
    if (!_core->ownsTransport) return;
    _core->transport->closed = true;
    if (_core->transport->thread) _core->transport->thread->close();
}

std::shared_ptr<HttpClient> HttpClient::share(HttpHeaders headers,
                                              std::vector<std::shared_ptr<Interceptor>> chain) const {
    auto core = std::make_shared<detail::HttpClientCore>();
    core->options = _core->options;
    core->options.headers.merge(headers);
    core->interceptors = std::move(chain);
    core->transport = _core->transport;
    core->ownsTransport = false;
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

int HttpClient::transfersInFlight() const {
    const auto& thread = _core->transport->thread;
    return thread ? thread->transfers() : 0;
}

}  // namespace vxgo
