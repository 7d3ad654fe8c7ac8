/*
 * Builds one log entry per request, answer or error and hands it to the sink in a single call. An
 * entry starts as a head, to which the body text is added: small bodies are masked and printed in
 * place, larger ones on a pool thread while the coroutine waits. Answer bodies go through
 * entryWithBody, which prefers the text already held in logText to printing the JSON again.
 */
#include "core/network/logging_interceptor.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <cstdio>
#include <string_view>
#include <vector>

namespace vxgo {

namespace {

// The comparison is exact and case-sensitive, so a new secret member has to be added here in the
// spelling the JSON uses.
bool isSecretMember(std::string_view name) {
    // Face photographs are biometric data: they never go to a log either.
    // A QR token lets its holder check in as present for its moment.
    return name == "password" || name == "access_token" || name == "refresh_token" || name == "qr_token" ||
           name == "selfie_base64" || name == "photos_base64";
}

// A read-only search that stops at the first secret name; maskedBody uses it to avoid copying
// bodies that have nothing to hide.
bool holdsSecret(const Json& value) {
    if (value.is_object()) {
        for (const auto& [name, member] : value.items())
            if (isSecretMember(name) || holdsSecret(member)) return true;
    } else if (value.is_array()) {
        for (const auto& element : value)
            if (holdsSecret(element)) return true;
    }
    return false;
}

void mask(Json& value) {
    if (value.is_object()) {
        for (auto& [name, member] : value.items()) {
            // A secret member is replaced whole, whatever its type, so an array of photographs
            // becomes one mask string and nothing beneath it is visited.
            if (isSecretMember(name))
                member = LoggingInterceptor::kMask;
            else
                mask(member);
        }
    } else if (value.is_array()) {
        for (auto& element : value) mask(element);
    }
}

QByteArray compact(const Json& value) {
    // Invalid UTF-8 is replaced here, because the default handler would throw and a log entry
    // would then break the exchange it describes.
    return QByteArray::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QByteArray headerLine(const HttpHeaders& headers) {
    QByteArray line = "   Headers: ";
    bool first = true;
    for (const auto& [name, value] : headers.entries()) {
        if (!first) line += ", ";
        first = false;
        line += name.toUtf8();
        line += ": ";
        // Header names are case-insensitive in HTTP, so "authorization" has to be masked as well.
        line += name.compare(QLatin1String("Authorization"), Qt::CaseInsensitive) == 0
                    ? QByteArray(LoggingInterceptor::kMask)
                    : value.toUtf8();
    }
    line += '\n';
    return line;
}

// Bodies larger than this (roughly, in bytes of output) are masked and
// printed on the thread pool, so a multi-megabyte answer does not stall the
// event loop while it is logged.
constexpr qsizetype kRenderOnWorkerFrom = 64 * 1024;

// A bounded walk: stops as soon as the body is known to be large.
bool isLarge(const Json& body) {
    // The budget is charged 8 for each value visited and 8 more for each child queued, plus the
    // lengths of strings and names. An array of 4095 plain numbers costs 8 + 4095 * 16 = 65528 and
    // stays small; with 4096 the cost is 65544, the budget falls below zero and the body counts as
    // large.
    qsizetype budget = kRenderOnWorkerFrom;
    std::vector<const Json*> pending{&body};
    while (!pending.empty()) {
        const Json* value = pending.back();
        pending.pop_back();
        budget -= 8;
        if (value->is_string()) {
            budget -= static_cast<qsizetype>(value->get_ref<const std::string&>().size());
        } else if (value->is_object()) {
            for (const auto& [name, member] : value->items()) {
                budget -= static_cast<qsizetype>(name.size()) + 8;
                pending.push_back(&member);
                // Checked inside the loop too, so one huge container ends the walk before all its
                // children are queued.
                if (budget < 0) return true;
            }
        } else if (value->is_array()) {
            for (const auto& element : *value) {
                budget -= 8;
                pending.push_back(&element);
                if (budget < 0) return true;
            }
        }
        if (budget < 0) return true;
    }
    return false;
}

// `body` must stay valid and unchanged until the future finishes.
QFuture<QByteArray> renderOnWorker(const Json& body) {
    // QPromise can only be moved; holding it in a shared pointer keeps the lambda copyable and the
    // promise alive until the worker has finished.
    auto promise = std::make_shared<QPromise<QByteArray>>();
    QFuture<QByteArray> future = promise->future();
    promise->start();
    // The worker gets a bare pointer, not a copy of the body, which is why render awaits the
    // future before returning.
    QThreadPool::globalInstance()->start([promise, value = &body] {
        promise->addResult(LoggingInterceptor::maskedBody(*value));
        promise->finish();
    });
    return future;
}

QCoro::Task<QByteArray> render(const Json& body) {
    // A small body is rendered without suspending, which spares it the trip through the thread
    // pool.
    if (!isLarge(body)) co_return LoggingInterceptor::maskedBody(body);
    QByteArray text = co_await renderOnWorker(body);
    co_return text;
}

// head + text + "\n", joined on the thread pool when the text is large.
QFuture<QByteArray> joinOnWorker(const QByteArray& head, const std::shared_ptr<const QByteArray>& text) {
    auto promise = std::make_shared<QPromise<QByteArray>>();
    QFuture<QByteArray> future = promise->future();
    promise->start();
    // The captured shared pointer keeps the text alive for the worker, and `head` is an implicitly
    // shared copy.
    QThreadPool::globalInstance()->start([promise, head, text] {
        QByteArray entry;
        // Reserving the full size, with 1 for the line break, avoids reallocating while a large
        // text is appended.
        entry.reserve(head.size() + text->size() + 1);
        entry += head;
        entry += *text;
        entry += '\n';
        promise->addResult(std::move(entry));
        promise->finish();
    });
    return future;
}

// The entry ending with an answer body: the text the client made with the
// decoding when there is one (printing is then only joining), else rendered
// here. Both stay valid until the task completes.
QCoro::Task<QByteArray> entryWithBody(const QByteArray& head, const HttpResponse& response) {
    // logText is used as it stands; masking takes place only on the render path below. Its size is
    // known, so no walk is needed to choose the worker.
    if (response.logText && response.logText->size() >= kRenderOnWorkerFrom) {
        QByteArray joined = co_await joinOnWorker(head, response.logText);
        co_return joined;
    }
    QByteArray entry = head;
    if (response.logText) {
        entry += *response.logText;
    } else if (response.body) {
        QByteArray text = co_await render(*response.body);
        entry += text;
    } else {
        entry += "null";
    }
    entry += '\n';
    co_return entry;
}

QByteArray requestHead(const HttpRequest& request) {
    QByteArray entry = "\n→ [HTTP] ";
    entry += request.method.toUtf8();
    entry += ' ';
    entry += request.url().toUtf8();
    entry += '\n';
    entry += headerLine(request.headers);
    return entry;
}

QByteArray errorHead(const HttpRequestError& error) {
    const auto& response = error.response();
    QByteArray entry = "\n✗ [HTTP ERROR] ";
    // An error without an answer, such as a failed connection, has no status and prints "null" in
    // its place.
    entry += response ? QByteArray::number(response->statusCode) : QByteArray("null");
    entry += ' ';
    entry += error.request().url().toUtf8();
    entry += "\n   Type: ";
    entry += error.kindName().toUtf8();
    entry += "\n   Message: ";
    entry += error.message().isEmpty() ? QByteArray("null") : error.message().toUtf8();
    entry += '\n';
    return entry;
}

}  // namespace

LoggingInterceptor::LoggingInterceptor(LogSink sink) : _sink(std::move(sink)) {}

LogSink LoggingInterceptor::standardOutput() {
    return [](const QByteArray& entry) {
        std::fwrite(entry.constData(), 1, static_cast<size_t>(entry.size()), stdout);
        // Flushed per entry, since standard output is usually block-buffered when redirected and
        // entries would otherwise show up late.
        std::fflush(stdout);
    };
}

QByteArray LoggingInterceptor::maskedBody(const Json& body) {
    // The copy is made only when something must be masked; the caller's body is never altered, as
    // it is still needed for the exchange itself.
    if (!holdsSecret(body)) return compact(body);
    Json copy = body;
    mask(copy);
    return compact(copy);
}

// The request is held by value in the coroutine frame, so its body stays valid while a worker
// prints it. It is returned unchanged, and only after its entry has reached the sink.
QCoro::Task<HttpRequest> LoggingInterceptor::onRequest(HttpRequest request) {
    QByteArray entry = requestHead(request);
    if (request.body) {
        const QByteArray body = co_await render(*request.body);
        entry += "   Body: ";
        entry += body;
        entry += '\n';
    }
    _sink(entry);
    co_return request;
}

QCoro::Task<> LoggingInterceptor::onResponse(const HttpRequest& request, const HttpResponse& response) {
    QByteArray head = "\n← [HTTP] ";
    head += QByteArray::number(response.statusCode);
    head += ' ';
    head += request.path.toUtf8();
    head += "\n   Response: ";
    const QByteArray entry = co_await entryWithBody(head, response);
    _sink(entry);
}

QCoro::Task<> LoggingInterceptor::onError(const HttpRequestError& error) {
    QByteArray head = errorHead(error);
    const auto& response = error.response();
    // Without a body the head alone is the entry, with no "Response:" line, and nothing is
    // awaited.
    if (!response || !response->body) {
        _sink(head);
        co_return;
    }
    head += "   Response: ";
    const QByteArray entry = co_await entryWithBody(head, *response);
    _sink(entry);
}

}  // namespace vxgo
