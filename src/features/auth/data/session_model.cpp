/*
 * Turns a sign-in answer into a Session, filling gaps from the claims in its access token.
 * fromJson() checks the token first, because the claims are decoded from it, then settles each
 * field: names from the answer before the claims, numbers from the answer alone, tenant and rights
 * from the claims alone. Unusable claims only lead to empty or default values, whereas a wrong
 * type in a required answer member throws.
 */
#include "features/auth/data/session_model.h"

#include "core/network/http_types.h"

#include <QByteArray>
#include <QStringDecoder>

#include <cmath>
#include <limits>

namespace vxgo {

namespace {

using Json = SessionModel::Json;

// Null counts as absent, so callers have one case to handle.
std::optional<Json> member(const Json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    return *it;
}

// The first of the candidates that has a value.
template <class... F>
std::optional<QString> firstOf(F&&... candidates) {
    // The fold runs left to right and stops calling candidates once one has given a value, so the
    // argument order is the order of precedence.
    std::optional<QString> found;
    ((found = found ? found : candidates()), ...);
    return found;
}

// A JSON number as a whole number, fractions cut off toward zero.
qint64 wholeNumber(const Json& answer, const char* key) {
    auto it = answer.find(key);
    if (it == answer.end() || !it->is_number())
        throw SessionFormatError(std::string("sign-in answer: \"") + key + "\" is not a number");
    // Integers skip the double path below, which would round values above 2^53.
    if (it->is_number_integer()) {
        // Without this check 9223372036854775808 would turn negative in the conversion to qint64.
        if (it->is_number_unsigned() &&
            it->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            throw SessionFormatError(std::string("sign-in answer: \"") + key + "\" is out of range");
        return it->get<qint64>();
    }
    // 3600.9 gives 3600 and -1.5 gives -1. The range test must come before the cast, which is
    // undefined for values that do not fit; its negated form also refuses NaN.
    const double value = std::trunc(it->get<double>());
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0))
        throw SessionFormatError(std::string("sign-in answer: \"") + key + "\" is out of range");
    return static_cast<qint64>(value);
}

}  // namespace

QString SessionModel::textOf(const Json& value) {
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

Json SessionModel::_decodeJwtClaims(const QString& token) {
    const QStringList segments = token.split(QLatin1Char('.'));
    // Empty parts are counted, so "a.b." has three segments and "a.b" is refused.
    if (segments.size() != 3) return Json::object();

    // Base64url without padding, as tokens carry it; the standard alphabet is
    // accepted too, and whatever padding is present is replaced.
    QByteArray payload = segments[1].toLatin1();
    payload.replace('+', '-').replace('/', '_');
    while (payload.endsWith('=')) payload.chop(1);
    // Four characters carry three bytes, so a single left-over character cannot hold a whole byte.
    // A length of 6 gets two "=" below, a length of 7 gets one.
    if (payload.size() % 4 == 1) return Json::object();
    while (payload.size() % 4 != 0) payload.append('=');

    // Without the abort flag the decoder would skip foreign characters and return shifted bytes.
    const auto decoded = QByteArray::fromBase64Encoding(
        payload, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return Json::object();
    const QByteArray& bytes = decoded.decoded;

    // The decoder works lazily: its result has to be turned into a QString before hasError() tells
    // anything. Stateless makes a sequence cut off at the end an error too.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)QString(utf8(bytes));
    if (utf8.hasError()) return Json::object();

    // The answer-body decoder also refuses absurdly deep nesting.
    std::optional<Json> claims = decodeHttpBody(bytes);
    if (!claims || !claims->is_object()) return Json::object();
    return std::move(*claims);
}

// Text of blanks alone counts as nothing, so firstOf() moves on to the next candidate; the number
// 7 gives "7".
std::optional<QString> SessionModel::_nonEmpty(const std::optional<Json>& value) {
    if (!value || value->is_null()) return std::nullopt;
    QString text = textOf(*value).trimmed();
    if (text.isEmpty()) return std::nullopt;
    return text;
}

// Elements are converted, not filtered: [1, "a", null] gives "1", "a", "null".
QStringList SessionModel::_parseStringList(const std::optional<Json>& value) {
    QStringList list;
    if (!value || !value->is_array()) return list;
    list.reserve(static_cast<qsizetype>(value->size()));
    for (const auto& element : *value) list.append(textOf(element));
    return list;
}

Session SessionModel::fromJson(const Json& answer) {
    if (!answer.is_object()) throw SessionFormatError("sign-in answer is not a JSON object");

    auto tokenIt = answer.find("access_token");
    if (tokenIt == answer.end() || !tokenIt->is_string())
        throw SessionFormatError("sign-in answer: \"access_token\" is not text");

    Session session;
    session.accessToken = QString::fromStdString(tokenIt->get<std::string>());
    const Json claims = _decodeJwtClaims(session.accessToken);

    // The returned closure holds a reference to the object, which must outlive it; that is why the
    // claims are kept in a named local.
    auto from = [](const Json& object, const char* key) {
        return [&object, key] { return _nonEmpty(member(object, key)); };
    };
    // A display name in the token beats a user name in the answer: with username "ana" in the
    // answer and display_name "Ana P" in the claims, "Ana P" is shown.
    session.displayName = firstOf(from(answer, "display_name"), from(claims, "display_name"),
                                  from(answer, "username"), from(claims, "username"))
                              .value_or(QStringLiteral("Usuario"));
    session.username = firstOf(from(answer, "username"), from(claims, "username")).value_or(QString());
    // The tenant comes from the token alone: it is what the service will
    // check the tenant header against.
    session.tenantId = _nonEmpty(member(claims, "tenant_id")).value_or(QString());
    session.userId = wholeNumber(answer, "user_id");

    // Absent and null both leave the field unset, which makes saveSession() remove an older
    // refresh token.
    auto refreshIt = answer.find("refresh_token");
    if (refreshIt != answer.end() && !refreshIt->is_null()) {
        if (!refreshIt->is_string())
            throw SessionFormatError("sign-in answer: \"refresh_token\" is neither text nor null");
        session.refreshToken = QString::fromStdString(refreshIt->get<std::string>());
    }

    session.expiresIn = wholeNumber(answer, "expires_in");
    // These rights are provisional: the repository's sign-in replaces them when the "me" lookup
    // succeeds.
    session.permissions = _parseStringList(member(claims, "permissions"));
    session.apps = _parseStringList(member(claims, "apps"));
    return session;
}

}  // namespace vxgo
