#pragma once

#include "core/network/http_types.h"
#include "features/auth/domain/session.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>

namespace vxgo {

class HttpClient;

// The rights the service reports for a token now, which may be newer than
// the token's own claims.
struct MeAnswer {
    QStringList permissions;
    QStringList apps;
    bool operator==(const MeAnswer&) const = default;
};

// Reads the "me" answer body: "permissions" and "apps", each element as
// text, each list empty when absent or no list. Raises SessionFormatError
// for an answer that is no JSON object.
MeAnswer readMeAnswer(const std::optional<Json>& body);

// Sign-in and the "me" lookup over the service client.
class AuthRemoteDatasource {
public:
    static constexpr auto kLoginPath = "/api/v1/platform-administration/auth/login";
    static constexpr auto kMePath = "/api/v1/platform-administration/me/permissions";

    explicit AuthRemoteDatasource(std::shared_ptr<HttpClient> client);

    // The user name and password go out exactly as given. Raises
    // AuthException "Usuario o contraseña incorrectos" for 401,
    // ServerException for 500 and above, NetworkException otherwise;
    // SessionFormatError for an answer that is no session.
    QCoro::Task<Session> login(QString username, QString password);

    // Carries the token itself: it is not stored yet when this is asked.
    // Raises AuthException "Sesión expirada" for 401, the others as login.
    QCoro::Task<MeAnswer> fetchMe(QString accessToken);

private:
    std::shared_ptr<HttpClient> _client;
};

}  // namespace vxgo
