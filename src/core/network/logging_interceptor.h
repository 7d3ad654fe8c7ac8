#pragma once

#include "core/network/interceptor.h"

#include <QByteArray>

#include <functional>

namespace vxgo {

// Receives each log entry whole, as UTF-8.
using LogSink = std::function<void(const QByteArray&)>;

// Writes every exchange to standard output, one entry per request, answer and
// error, each entry starting with an empty line and written whole. Large
// bodies are printed on the thread pool, so entries of concurrent requests may
// appear in the order they are finished rather than started. The value of the
// "Authorization" header and of every "password", "access_token",
// "refresh_token" and "qr_token" member of a body (and of face photographs),
// at any depth, is replaced by kMask.
class LoggingInterceptor : public Interceptor {
public:
    static constexpr auto kMask = "********";

    explicit LoggingInterceptor(LogSink sink = standardOutput());

    static LogSink standardOutput();

    // The body as it is logged: compact JSON with secrets masked.
    static QByteArray maskedBody(const Json& body);

    QCoro::Task<HttpRequest> onRequest(HttpRequest request) override;
    QCoro::Task<> onResponse(const HttpRequest& request, const HttpResponse& response) override;
    QCoro::Task<> onError(const HttpRequestError& error) override;
    bool printsAnswerBodies() const override { return true; }

private:
    LogSink _sink;
};

}  // namespace vxgo
