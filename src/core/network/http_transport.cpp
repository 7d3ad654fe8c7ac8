#include "core/network/http_transport.h"

#include "core/network/logging_interceptor.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <array>
#include <chrono>
#include <string_view>
#include <utility>

namespace vxgo::detail {

namespace {

using namespace std::chrono_literals;

// The service speaks bearer tokens and nothing of ours uses cookies. Kept,
// a cookie set in one user's session would go out with the requests of the
// next user's, since one transport serves the whole process.
class NoCookieJar : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

// Continues a coroutine of the window's thread from its event loop; the
// request is then no longer awaited (see NetworkThread::awaited).
void resumeOnWindowThread(std::shared_ptr<std::atomic<int>> awaited, std::coroutine_handle<> next) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [awaited = std::move(awaited), next] {
            --*awaited;
            next.resume();
        },
        Qt::QueuedConnection);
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

// Answers up to this size are decoded on the network thread; larger ones on
// the thread pool, so that one big answer does not hold up the other
// transfers' time-outs and bodies.
constexpr qsizetype kDecodedInPlace = 64 * 1024;

// Joins and decodes an answer body (and makes its log text when the chain
// prints bodies), then resumes the request on the window's thread.
void decodeThenResume(QByteArrayList chunks, bool withLogText, TransferOutcome* into,
                      std::shared_ptr<std::atomic<int>> awaited, std::coroutine_handle<> next) {
    qsizetype size = 0;
    for (const QByteArray& chunk : chunks) size += chunk.size();
    auto decode = [chunks = std::move(chunks), withLogText, into, awaited = std::move(awaited), next]() mutable {
        try {
            const QByteArray bytes = chunks.size() == 1 ? chunks.front() : chunks.join();
            chunks.clear();
            into->body = decodeHttpBody(bytes);
            if (withLogText && into->body)
                into->logText = std::make_shared<const QByteArray>(LoggingInterceptor::maskedBody(*into->body));
        } catch (...) {
            into->decodeFailure = std::current_exception();
        }
        resumeOnWindowThread(std::move(awaited), next);
    };
    if (size <= kDecodedInPlace)
        decode();
    else
        QThreadPool::globalInstance()->start(std::move(decode));
}

}  // namespace

QNetworkAccessManager& NetworkThread::network() {
    if (!_network) {
        _network = new QNetworkAccessManager;
        _network->setCookieJar(new NoCookieJar(_network));
    }
    return *_network;
}

void transfer(NetworkThread& side, const Outgoing& out, TransferOutcome* into, std::coroutine_handle<> next) {
    if (side.isClosed()) {
        into->abortedAs = HttpErrorKind::cancel;
        resumeOnWindowThread(side.awaited(), next);
        return;
    }
    auto prepared = prepare(out);
    if (auto* why = std::get_if<QString>(&prepared)) {
        into->refused = std::move(*why);
        resumeOnWindowThread(side.awaited(), next);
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
            decodeThenResume(std::move(chunks), withLogText, into, side.awaited(), next);
        else
            resumeOnWindowThread(side.awaited(), next);
    });
}

}  // namespace vxgo::detail
