#include "features/auth/data/auth_remote_datasource.h"

#include "core/error/app_exception.h"
#include "core/network/http_client.h"
#include "features/auth/data/session_model.h"

namespace vxgo {

namespace {

// What a failed request means to the sign-in flow. 401 is the caller's own
// reading (wrong credentials or an expired token); anything else below 500
// is treated like no connection at all.
[[noreturn]] void rethrowAsAppException(const HttpRequestError& error, const QString& unauthorized) {
    const auto status = error.statusCode();
    if (status && *status == 401) throw AuthException(unauthorized);
    if (status && *status >= 500) throw ServerException();
    throw NetworkException();
}

}  // namespace

AuthRemoteDatasource::AuthRemoteDatasource(std::shared_ptr<HttpClient> client) : _client(std::move(client)) {}

QCoro::Task<Session> AuthRemoteDatasource::login(QString username, QString password) {
    auto client = _client;  // nothing below may depend on `this` once suspended
    Json body = Json::object();
    body["username"] = username.toStdString();
    body["password"] = password.toStdString();

    HttpResponse response;
    try {
        response = co_await client->post(QString::fromLatin1(kLoginPath), std::move(body));
    } catch (const HttpRequestError& e) {
        rethrowAsAppException(e, QStringLiteral("Usuario o contraseña incorrectos"));
    }

    if (!response.body || !response.body->is_object())
        throw SessionFormatError("sign-in answer is not a JSON object");
    Json answer = std::move(*response.body);
    auto it = answer.find("username");
    if (it == answer.end() || it->is_null() || (it->is_string() && it->get<std::string>().empty()))
        answer["username"] = username.toStdString();
    co_return SessionModel::fromJson(answer);
}

QCoro::Task<MeAnswer> AuthRemoteDatasource::fetchMe(QString accessToken) {
    auto client = _client;
    // Built outside the awaited call (see "Coroutines and GCC 12" in the README).
    HttpHeaders headers;
    headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + accessToken);
    HttpResponse response;
    try {
        response = co_await client->get(QString::fromLatin1(kMePath), QueryParameters(), std::move(headers));
    } catch (const HttpRequestError& e) {
        rethrowAsAppException(e, QStringLiteral("Sesión expirada"));
    }

    co_return readMeAnswer(response.body);
}

MeAnswer readMeAnswer(const std::optional<Json>& body) {
    if (!body || !body->is_object()) throw SessionFormatError("\"me\" answer is not a JSON object");
    const Json& answer = *body;
    auto list = [&answer](const char* key) -> QStringList {
        auto it = answer.find(key);
        if (it == answer.end()) return {};
        return SessionModel::_parseStringList(*it);
    };
    MeAnswer me;
    me.permissions = list("permissions");
    me.apps = list("apps");
    return me;
}

}  // namespace vxgo
