/*
 * Keeps header fields in a list searched without regard to case, builds the error a failed request
 * raises, and turns answer bytes into JSON. Header writes go through set(), which holds each name
 * to one entry. Decoding first scans the bytes for nesting depth, then parses, and falls back to a
 * JSON string when either step rejects them.
 */
#include "core/network/http_types.h"

#include <algorithm>

namespace vxgo {

// Going through set() folds repeated names: {"Accept", "a"}, {"accept", "b"} leaves one field,
// "Accept" with the value "b".
HttpHeaders::HttpHeaders(std::initializer_list<Entry> entries) {
    for (const auto& [name, value] : entries) set(name, value);
}

// A replaced field keeps its position and the spelling it was first set with; only the value
// changes.
void HttpHeaders::set(const QString& name, QString value) {
    for (auto& entry : _entries) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
            entry.second = std::move(value);
            return;
        }
    }
    _entries.emplace_back(name, std::move(value));
}

void HttpHeaders::remove(const QString& name) {
    std::erase_if(_entries, [&](const Entry& e) { return e.first.compare(name, Qt::CaseInsensitive) == 0; });
}

std::optional<QString> HttpHeaders::value(const QString& name) const {
    for (const auto& entry : _entries)
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) return entry.second;
    return std::nullopt;
}

void HttpHeaders::merge(const HttpHeaders& other) {
    for (const auto& [name, value] : other._entries) set(name, value);
}

QString httpErrorKindName(HttpErrorKind kind) {
    switch (kind) {
    case HttpErrorKind::connectionTimeout: return QStringLiteral("connectionTimeout");
    case HttpErrorKind::receiveTimeout: return QStringLiteral("receiveTimeout");
    case HttpErrorKind::badResponse: return QStringLiteral("badResponse");
    case HttpErrorKind::cancel: return QStringLiteral("cancel");
    case HttpErrorKind::connectionError: return QStringLiteral("connectionError");
    case HttpErrorKind::unknown: return QStringLiteral("unknown");
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return QStringLiteral("unknown");
}

// _what is built from the members, since the parameters have been moved from by then. This relies
// on _kind and _message being declared before _what.
HttpRequestError::HttpRequestError(HttpErrorKind kind, HttpRequest request,
                                   std::optional<HttpResponse> response, QString message)
    : _kind(kind),
      _request(std::move(request)),
      _response(std::move(response)),
      _message(std::move(message)),
      _what((httpErrorKindName(_kind) + QStringLiteral(": ") + _message).toStdString()) {}

std::optional<int> HttpRequestError::statusCode() const {
    if (_response) return _response->statusCode;
    return std::nullopt;
}

namespace {

// Deeper than this, a body is kept as text: every later consumer (masking,
// printing, the data sources' readers) walks JSON recursively, and a hostile
// or broken answer must not be able to exhaust the stack.
constexpr int kMaxJsonDepth = 512;

// Counts brackets in a plain loop, so the check itself needs no stack per level: 512 open levels
// pass, the 513th returns true. Surplus closing brackets can push the count below zero, but such
// text is not JSON and the parser rejects it.
bool nestsTooDeep(const QByteArray& bytes) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : bytes) {
        if (inString) {
            // A backslash shields the next character, so in "a\"[" the inner quote does not end
            // the string and the bracket is not counted.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"': inString = true; break;
        case '[':
        case '{':
            if (++depth > kMaxJsonDepth) return true;
            break;
        case ']':
        case '}': --depth; break;
        default: break;
        }
    }
    return false;
}

}  // namespace

std::optional<Json> decodeHttpBody(const QByteArray& bytes) {
    if (bytes.isEmpty()) return std::nullopt;
    if (!nestsTooDeep(bytes)) {
        Json value = Json::parse(bytes.cbegin(), bytes.cend(), nullptr, /*allow_exceptions=*/false);
        // A failed parse yields a discarded value instead of an exception. The body null parses,
        // and so returns a JSON null, distinct from the nullopt of an empty body.
        if (!value.is_discarded()) return value;
    }
    // fromUtf8 replaces invalid sequences, so the JSON string is valid UTF-8.
    return Json(QString::fromUtf8(bytes).toStdString());
}

}  // namespace vxgo
