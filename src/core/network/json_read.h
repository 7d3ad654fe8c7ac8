#pragma once

// Reading members of decoded JSON (service answers, stored forms) and the
// ISO 8601 texts that travel in them.

#include "core/network/http_types.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <stdexcept>

namespace vxgo {

// A value of the wrong type, or a missing required value, in decoded JSON.
// Deliberately outside the AppException family: only a catch-all mapping
// turns it into a failure.
class JsonTypeError : public std::runtime_error {
public:
    explicit JsonTypeError(const std::string& what) : std::runtime_error(what) {}
};

namespace json_read {

// The member `key` of an object, or nullptr when the value is not an object
// or the member is absent or null.
const Json* member(const Json& object, const char* key);

// A value converted to text: a string as it is, a number as its decimal
// text, anything else as its JSON text.
QString toText(const Json& value);

// The member as text (converted), or nothing when absent or null.
std::optional<QString> textOrNone(const Json& object, const char* key);

// The member, which must be a string; nothing when absent or null.
std::optional<QString> stringOrNone(const Json& object, const char* key);

// The member, which must be a number; nothing when absent or null.
std::optional<double> numberOrNone(const Json& object, const char* key);

// The member, which must be a boolean; nothing when absent or null.
std::optional<bool> boolOrNone(const Json& object, const char* key);

// A value that must be a number (integer or real).
double number(const Json& value, const char* what);

// A required member converted to text (an identifier).
QString requiredId(const Json& object, const char* key);

}  // namespace json_read

// "2024-05-01T19:30:00.000Z": the instant in UTC with milliseconds. (Our
// date-times carry no sub-millisecond part, so microseconds never appear.)
QString toUtcIsoText(const QDateTime& at);

// "2024-05-01T14:30:00.000": the local date-time with milliseconds and no
// zone designator.
QString toLocalIsoText(const QDateTime& at);

// An ISO 8601 text in local time; a text without zone is read as local time.
// Throws JsonTypeError when the text is not a date-time.
QDateTime parseIsoDateTime(const QString& text);

}  // namespace vxgo
