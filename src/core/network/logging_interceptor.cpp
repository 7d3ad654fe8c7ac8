#include "core/network/logging_interceptor.h"

#include <cstdio>
#include <string_view>

namespace vxgo {

namespace {

bool isSecretMember(std::string_view name) {
    return name == "password" || name == "access_token" || name == "refresh_token";
}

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
        line += name.compare(QLatin1String("Authorization"), Qt::CaseInsensitive) == 0
                    ? QByteArray(LoggingInterceptor::kMask)
                    : value.toUtf8();
    }
    line += '\n';
    return line;
}

QByteArray bodyOrNull(const std::optional<Json>& body) {
    return body ? LoggingInterceptor::maskedBody(*body) : QByteArray("null");
}

}  // namespace

LoggingInterceptor::LoggingInterceptor(LogSink sink) : _sink(std::move(sink)) {}

LogSink LoggingInterceptor::standardOutput() {
    return [](const QByteArray& entry) {
        std::fwrite(entry.constData(), 1, static_cast<size_t>(entry.size()), stdout);
        std::fflush(stdout);
    };
}

QByteArray LoggingInterceptor::maskedBody(const Json& body) {
    if (!holdsSecret(body)) return compact(body);
    Json copy = body;
    mask(copy);
    return compact(copy);
}

QCoro::Task<HttpRequest> LoggingInterceptor::onRequest(HttpRequest request) {
    QByteArray entry = "\n→ [HTTP] ";
    entry += request.method.toUtf8();
    entry += ' ';
    entry += request.url().toUtf8();
    entry += '\n';
    entry += headerLine(request.headers);
    if (request.body) {
        entry += "   Body: ";
        entry += maskedBody(*request.body);
        entry += '\n';
    }
    _sink(entry);
    co_return request;
}

void LoggingInterceptor::onResponse(const HttpRequest& request, const HttpResponse& response) {
    QByteArray entry = "\n← [HTTP] ";
    entry += QByteArray::number(response.statusCode);
    entry += ' ';
    entry += request.path.toUtf8();
    entry += "\n   Response: ";
    entry += bodyOrNull(response.body);
    entry += '\n';
    _sink(entry);
}

void LoggingInterceptor::onError(const HttpRequestError& error) {
    const auto& response = error.response();
    QByteArray entry = "\n✗ [HTTP ERROR] ";
    entry += response ? QByteArray::number(response->statusCode) : QByteArray("null");
    entry += ' ';
    entry += error.request().url().toUtf8();
    entry += "\n   Type: ";
    entry += error.kindName().toUtf8();
    entry += "\n   Message: ";
    entry += error.message().isEmpty() ? QByteArray("null") : error.message().toUtf8();
    entry += '\n';
    if (response && response->body) {
        entry += "   Response: ";
        entry += maskedBody(*response->body);
        entry += '\n';
    }
    _sink(entry);
}

}  // namespace vxgo
