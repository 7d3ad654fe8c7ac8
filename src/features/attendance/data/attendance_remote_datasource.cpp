/*
 * Sends the attendance requests and turns what comes back into plain values or the app's
 * exceptions. Each public method prepares a JSON body or a query and passes it to send, which
 * posts or gets, and hands a failed request to raiseAttendanceRequestFailure. The answers that
 * matter then go through the readers, which check their shape before taking anything out. The only
 * state is the shared HTTP client.
 */
#include "features/attendance/data/attendance_remote_datasource.h"

#include "core/network/api_paths.h"
#include "core/network/http_client.h"
#include "core/network/json_read.h"

namespace vxgo {

namespace {

const QString kOutsideGeofence = QStringLiteral(
    "Estás fuera de la cobertura de los puntos de registro. Si crees que esto es un error, contacta a tu "
    "supervisor.");
const QString kOpenEntry = QStringLiteral("Tienes una entrada abierta. Haz check-out antes de iniciar otra.");

}  // namespace

// What a failed attendance request means for the user: the service's
// refusal in its own words, no answer at all, or the session's end.
void raiseAttendanceRequestFailure(const HttpRequestError& error) {
    // Empty when no answer came. The comparisons with 401, 422 and 409 are then false, so such a
    // failure reaches the NetworkException below; past that point the status can be dereferenced.
    const auto status = error.statusCode();
    const Json* body = error.response() && error.response()->body ? &*error.response()->body : nullptr;
    const bool objectBody = body && body->is_object();
    if (status == 401) throw AuthException(QStringLiteral("Sesión expirada"));
    if (status == 422 && objectBody) {
        // A 422 with another code, or none, falls through to the service's own message.
        const auto code = body->find("code");
        if (code != body->end() && *code == "ERR_OUTSIDE_GEOFENCE")
            throw AttendanceServiceException(kOutsideGeofence, *status);
    }
    // The status must travel along: the repository looks for 409 to take over the open stay
    // instead of just reporting the refusal.
    if (status == 409) throw AttendanceServiceException(kOpenEntry, *status);
    if (!status) throw NetworkException();
    // For example, a 500 with {"message": ""} skips this text and ends as "Error del servidor",
    // still carrying 500.
    if (objectBody) {
        const auto message = body->find("message");
        if (message != body->end() && message->is_string() && !message->get<std::string>().empty())
            throw AttendanceServiceException(QString::fromStdString(message->get<std::string>()), *status);
    }
    throw AttendanceServiceException(QStringLiteral("Error del servidor"), *status);
}

namespace {

// A given body makes it a POST and the query is ignored; without a body the query is dereferenced,
// so callers must pass one of the two. Parameters are taken by value so that the coroutine owns
// them while suspended.
QCoro::Task<std::optional<Json>> send(std::shared_ptr<HttpClient> client, QString path,
                                      std::optional<QueryParameters> query, std::optional<Json> body) {
    std::optional<HttpResponse> response;
    try {
        auto request = body ? client->post(std::move(path), std::move(*body))
                            : client->get(std::move(path), std::move(*query));
        response = co_await request;
    } catch (const HttpRequestError& error) {
        // Does not return, so the response is set whenever the code after the try block is
        // reached. Other exception types pass through unmapped.
        raiseAttendanceRequestFailure(error);
    }
    co_return std::move(response->body);
}

// Returns a reference into the given answer, as checkInRecord does, so the caller must keep that
// answer alive while using it.
const Json& requireObject(const std::optional<Json>& body) {
    if (!body || !body->is_object())
        throw JsonTypeError(std::string("the answer must be an object, but is ") +
                            (body ? body->type_name() : "empty"));
    return *body;
}

// The record of a check-in answer: "data" when it is an object, else the
// body itself.
const Json& checkInRecord(const std::optional<Json>& answer) {
    const Json& body = requireObject(answer);
    const Json* data = json_read::member(body, "data");
    if (!data) return body;
    if (!data->is_object())
        throw JsonTypeError(std::string("\"data\" of a check-in answer must be an object, but is ") + data->type_name());
    return *data;
}

QString checkInRecordId(const Json& record) {
    // "id" wins over "record_id". When neither is there, the exception carries no HTTP status, so
    // handlers of AttendanceServiceException do not catch it.
    auto id = json_read::textOrNone(record, "id");
    if (!id) id = json_read::textOrNone(record, "record_id");
    if (!id) throw ServerException(QStringLiteral("Respuesta de check-in sin id"));
    return *id;
}

}  // namespace

AttendanceRemoteDatasourceImpl::AttendanceRemoteDatasourceImpl(std::shared_ptr<HttpClient> client)
    : _client(std::move(client)) {}

// (Arguments are prepared as locals (see "Coroutines and GCC 12" in the README).)
QCoro::Task<QString> AttendanceRemoteDatasourceImpl::checkIn(Json payload) {
    auto request = send(_client, ApiPaths::kCheckIn, std::nullopt, std::move(payload));
    const auto body = co_await request;
    co_return checkInRecordId(checkInRecord(body));
}

QCoro::Task<FaceCheckInResult> AttendanceRemoteDatasourceImpl::checkInWithFace(Json payload) {
    auto request = send(_client, ApiPaths::kCheckIn, std::nullopt, std::move(payload));
    // Kept in a named local because the record below refers into it until the result is filled.
    const auto body = co_await request;
    const Json& record = checkInRecord(body);
    FaceCheckInResult result;
    result.recordId = checkInRecordId(record);
    // Stays unset when the service says nothing, which is different from a false.
    result.faceVerified = json_read::boolOrNone(record, "face_verified");
    result.faceMatchScore = json_read::numberOrNone(record, "face_match_score");
    co_return result;
}

QCoro::Task<> AttendanceRemoteDatasourceImpl::checkOut(QDateTime checkOutAt, QString remoteId) {
    auto client = _client;
    Json body = Json::object();
    body["record_id"] = remoteId.toStdString();
    body["check_out_at"] = toUtcIsoText(checkOutAt).toStdString();
    auto request = send(std::move(client), ApiPaths::kCheckOut, std::nullopt, std::move(body));
    // The answer's body is dropped: a check-out has succeeded when nothing was thrown, even if the
    // body is empty.
    co_await request;
}

QCoro::Task<std::vector<Json>> AttendanceRemoteDatasourceImpl::getMyRecords(QDateTime from, QDateTime to, int limit) {
    auto client = _client;
    QueryParameters query;
    query.emplace_back(QStringLiteral("from"), toUtcIsoText(from));
    query.emplace_back(QStringLiteral("to"), toUtcIsoText(to));
    query.emplace_back(QStringLiteral("limit"), QString::number(limit));
    auto request = send(std::move(client), ApiPaths::kMyRecords, std::move(query), std::nullopt);
    const auto answer = co_await request;
    co_return readMyRecordsAnswer(answer);
}

std::vector<Json> readMyRecordsAnswer(const std::optional<Json>& answer) {
    const Json& body = requireObject(answer);
    std::vector<Json> records;
    const auto data = body.find("data");
    // An object without a "data" list counts as no records, not as a failure; the repository's
    // history then shows only the local entries not yet synchronised.
    if (data == body.end() || !data->is_array()) return records;
    // Elements that are no objects are skipped: a list of one object, a null and a 3 gives one
    // record.
    for (const Json& element : *data)
        if (element.is_object()) records.push_back(element);
    return records;
}

}  // namespace vxgo
