#include "features/attendance/face/data/face_remote_datasource.h"

#include "core/error/app_exception.h"
#include "core/network/api_paths.h"
#include "core/network/http_client.h"
#include "core/network/json_read.h"
#include "features/attendance/face/data/face_enrollment_status_model.h"

namespace vxgo {

// Only an error status of 500 and above is the server's fault
// without further words; any other refusal is the service's to explain.
// (A refusal is never reported as a missing connection: the user would
// check a connection that works.)
void raiseFaceRequestFailure(const HttpRequestError& error) {
    const auto status = error.statusCode();
    if (!status) throw NetworkException();
    if (*status == 401) throw AuthException(QStringLiteral("Sesión expirada"));
    if (*status == 403) throw AuthException(QStringLiteral("Sin permiso"));
    if (*status < 500 && error.response() && error.response()->body) {
        const Json& body = *error.response()->body;
        if (const Json* message = json_read::member(body, "message");
            message && message->is_string() && !message->get<std::string>().empty())
            throw ServerException(QString::fromStdString(message->get<std::string>()));
    }
    throw ServerException(QStringLiteral("Error del servidor"));
}

namespace {

enum class Method { get, post, del };

// Takes the client by value: the data source may go away while it waits.
QCoro::Task<std::optional<Json>> send(std::shared_ptr<HttpClient> client, Method method, QString path,
                                      std::optional<Json> body) {
    std::optional<HttpResponse> response;
    try {
        auto request = method == Method::get    ? client->get(std::move(path))
                       : method == Method::post ? client->post(std::move(path), std::move(*body))
                                                : client->deleteResource(std::move(path));
        response = co_await request;
    } catch (const HttpRequestError& error) {
        raiseFaceRequestFailure(error);
    }
    co_return std::move(response->body);
}

}  // namespace

FaceEnrollmentStatus readFaceStatusAnswer(const std::optional<Json>& answer) {
    if (!answer || !answer->is_object())
        throw JsonTypeError(std::string("the face status answer must be an object, but is ") +
                            (answer ? answer->type_name() : "empty"));
    const auto data = answer->find("data");
    if (data != answer->end() && data->is_object()) return FaceEnrollmentStatusModel::fromJson(*data);
    return FaceEnrollmentStatusModel::fromJson(*answer);
}

FaceRemoteDatasourceImpl::FaceRemoteDatasourceImpl(std::shared_ptr<HttpClient> client) : _client(std::move(client)) {}

// (Arguments are prepared as locals: see "Coroutines and GCC 12" in the README.)
QCoro::Task<> FaceRemoteDatasourceImpl::enroll(QDateTime consentAt, QStringList photosBase64) {
    auto client = _client;
    Json photos = Json::array();
    for (const auto& photo : photosBase64) photos.push_back(photo.toStdString());
    Json body = Json::object();
    body["consent"] = true;
    body["consent_at"] = toUtcIsoText(consentAt).toStdString();
    body["photos_base64"] = std::move(photos);
    auto request = send(std::move(client), Method::post, ApiPaths::kFaceEnroll, std::move(body));
    co_await request;
}

QCoro::Task<FaceEnrollmentStatus> FaceRemoteDatasourceImpl::getStatus() {
    auto client = _client;
    auto request = send(std::move(client), Method::get, ApiPaths::kFaceStatus, std::nullopt);
    const auto answer = co_await request;
    co_return readFaceStatusAnswer(answer);
}

QCoro::Task<> FaceRemoteDatasourceImpl::deleteEnrollment() {
    auto client = _client;
    auto request = send(std::move(client), Method::del, ApiPaths::kFaceEnrollment, std::nullopt);
    co_await request;
}

}  // namespace vxgo
