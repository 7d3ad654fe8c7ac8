/*
 * Turns loosely typed JSON members into checked values, and date-times into ISO 8601 text and
 * back. The keyed readers look their key up through member, which folds a non-object, an absent
 * key and a null value into one null pointer. The optional readers pass that on as nothing, while
 * requiredId throws. On a wrong type the strict readers throw JsonTypeError, whereas textOrNone
 * and requiredId convert what they find.
 */
#include "core/network/json_read.h"

namespace vxgo {

namespace json_read {

// The result points into `object`, so it must not outlive it or be kept across a change to it.
const Json* member(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

QString toText(const Json& value) {
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    // The replace handler substitutes invalid UTF-8 inside nested strings; the default handler
    // would throw. The number 42 becomes "42", true becomes "true".
    return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::optional<QString> textOrNone(const Json& object, const char* key) {
    if (const Json* v = member(object, key)) return toText(*v);
    return std::nullopt;
}

std::optional<QString> stringOrNone(const Json& object, const char* key) {
    const Json* v = member(object, key);
    if (!v) return std::nullopt;
    if (!v->is_string()) throw JsonTypeError(std::string("\"") + key + "\" must be text, but is " + v->type_name());
    return QString::fromStdString(v->get<std::string>());
}

std::optional<double> numberOrNone(const Json& object, const char* key) {
    const Json* v = member(object, key);
    if (!v) return std::nullopt;
    return number(*v, key);
}

std::optional<bool> boolOrNone(const Json& object, const char* key) {
    const Json* v = member(object, key);
    if (!v) return std::nullopt;
    if (!v->is_boolean())
        throw JsonTypeError(std::string("\"") + key + "\" must be a boolean, but is " + v->type_name());
    return v->get<bool>();
}

double number(const Json& value, const char* what) {
    // nlohmann would read a boolean as 0 or 1; a flag is not a coordinate.
    if (!value.is_number())
        throw JsonTypeError(std::string("\"") + what + "\" must be a number, but is " + value.type_name());
    return value.get<double>();
}

QString requiredId(const Json& object, const char* key) {
    const Json* v = member(object, key);
    if (!v) throw JsonTypeError(std::string("\"") + key + "\" is missing");
    return toText(*v);
}

}  // namespace json_read

QString toUtcIsoText(const QDateTime& at) {
    // The Z is a quoted literal, so the conversion to UTC has to come first for the text to be
    // true.
    return at.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

QString toLocalIsoText(const QDateTime& at) {
    return at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}

QDateTime parseIsoDateTime(const QString& text) {
    const QDateTime parsed = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!parsed.isValid()) throw JsonTypeError("not an ISO 8601 date-time: \"" + text.toStdString() + "\"");
    return parsed.toLocalTime();
}

}  // namespace vxgo
