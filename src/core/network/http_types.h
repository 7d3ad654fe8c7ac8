#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <chrono>
#include <exception>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vxgo {

// Member order of request and answer bodies is kept as built / as received.
using Json = nlohmann::ordered_json;

// Header fields in the order they were set. Names compare without regard to
// case, as HTTP says; setting a name that is already present replaces its
// value in place.
class HttpHeaders {
public:
    using Entry = std::pair<QString, QString>;

    HttpHeaders() = default;
    HttpHeaders(std::initializer_list<Entry> entries);

    void set(const QString& name, QString value);
    void remove(const QString& name);
    std::optional<QString> value(const QString& name) const;
    bool contains(const QString& name) const { return value(name).has_value(); }

    // The fields of `other` set over these.
    void merge(const HttpHeaders& other);

    const std::vector<Entry>& entries() const { return _entries; }
    bool isEmpty() const { return _entries.empty(); }

    bool operator==(const HttpHeaders&) const = default;

private:
    std::vector<Entry> _entries;
};

// Query parameters in the order given; values are sent percent-encoded.
using QueryParameters = std::vector<std::pair<QString, QString>>;

struct HttpRequest {
    QString method;   // "GET", "POST", "DELETE"
    QString baseUrl;  // empty on the plain client: the path is then an absolute URL
    QString path;
    QueryParameters query;
    HttpHeaders headers;
    std::optional<Json> body;
    // Zero means no limit.
    std::chrono::milliseconds connectTimeout{0};
    std::chrono::milliseconds receiveTimeout{0};

    // The base URL joined with the path (no query).
    QString url() const { return baseUrl + path; }
};

struct HttpResponse {
    int statusCode = 0;
    // Decoded from JSON when the body is JSON, else the body as a JSON string;
    // no value for an empty body.
    std::optional<Json> body;
    // The body as the exchange log prints it (compact, secrets masked), made
    // with the decoding when a link of the chain prints bodies; dropped
    // before the caller receives the answer.
    std::shared_ptr<const QByteArray> logText;
};

enum class HttpErrorKind {
    connectionTimeout,  // no connection within the connect time-out
    receiveTimeout,     // no complete answer within the receive time-out
    badResponse,        // an answer with a status outside 200..299
    cancel,             // the request was cancelled (its client was destroyed)
    connectionError,    // making the connection failed, or it broke
    unknown,            // anything else, malformed requests included
};

// "connectionTimeout", "receiveTimeout", ...: the names shown to the user and
// written to the log.
QString httpErrorKindName(HttpErrorKind kind);

// The one error a request raises. Remote data sources tell an answer with an
// error status (response() holds it) from no answer at all.
class HttpRequestError : public std::exception {
public:
    HttpRequestError(HttpErrorKind kind, HttpRequest request, std::optional<HttpResponse> response,
                     QString message);

    HttpErrorKind kind() const { return _kind; }
    QString kindName() const { return httpErrorKindName(_kind); }
    const HttpRequest& request() const { return _request; }
    const std::optional<HttpResponse>& response() const { return _response; }
    std::optional<int> statusCode() const;
    const QString& message() const { return _message; }

    const char* what() const noexcept override { return _what.c_str(); }

private:
    HttpErrorKind _kind;
    HttpRequest _request;
    std::optional<HttpResponse> _response;
    QString _message;
    std::string _what;
};

// Text of an answer body: JSON when it parses (and is not absurdly deep),
// otherwise the text itself; nothing for an empty body.
std::optional<Json> decodeHttpBody(const QByteArray& bytes);

}  // namespace vxgo
