#pragma once

#include "core/error/app_exception.h"
#include "core/network/http_types.h"

#include <QCoro/QCoroTask>
#include <QDateTime>

#include <memory>
#include <optional>
#include <vector>

namespace vxgo {

class HttpClient;

// What the service answered to a face check-in.
struct FaceCheckInResult {
    QString recordId;
    std::optional<bool> faceVerified;
    std::optional<double> faceMatchScore;
    bool operator==(const FaceCheckInResult&) const = default;
};

// A refusal by the service (ServerException), with the HTTP status of the
// answer, for callers that tell a verdict on the request (a 4xx) from a
// service that is failing or overloaded.
class AttendanceServiceException : public ServerException {
public:
    AttendanceServiceException(QString message, int status) : ServerException(std::move(message)), _status(status) {}
    int status() const noexcept { return _status; }

private:
    int _status;
};

// The service's attendance records. Shared by the repository and the
// synchronisation engine.
//
// A request failure becomes, in this order: 401 → AuthException "Sesión
// expirada"; 422 with "code" "ERR_OUTSIDE_GEOFENCE" → ServerException with
// the outside-coverage text; 409 → ServerException with the open-entry
// text; no answer → NetworkException; a non-empty "message" text in the
// answer → ServerException with it; else ServerException "Error del
// servidor". Each ServerException of an answer is an
// AttendanceServiceException carrying its status. Answers of an unexpected shape raise JsonTypeError, unmapped.
class AttendanceRemoteDatasource {
public:
    virtual ~AttendanceRemoteDatasource() = default;

    // Posts the payload as it is; answers the service's record id. An
    // answer without an id raises ServerException "Respuesta de check-in sin id".
    virtual QCoro::Task<QString> checkIn(Json payload) = 0;
    virtual QCoro::Task<FaceCheckInResult> checkInWithFace(Json payload) = 0;
    // `remoteId` is the service's record id.
    virtual QCoro::Task<> checkOut(QDateTime checkOutAt, QString remoteId) = 0;
    // The record objects of the answer, in its order.
    virtual QCoro::Task<std::vector<Json>> getMyRecords(QDateTime from, QDateTime to, int limit) = 0;
};

// Reads the answer of the records request as getMyRecords does: the object
// elements of its "data" list, in order (none without such a list). Raises
// JsonTypeError for an answer that is no object.
std::vector<Json> readMyRecordsAnswer(const std::optional<Json>& answer);

// Raises the exception a failed request of the attendance data source means
// (see above).
[[noreturn]] void raiseAttendanceRequestFailure(const HttpRequestError& error);

class AttendanceRemoteDatasourceImpl : public AttendanceRemoteDatasource {
public:
    explicit AttendanceRemoteDatasourceImpl(std::shared_ptr<HttpClient> client);

    QCoro::Task<QString> checkIn(Json payload) override;
    QCoro::Task<FaceCheckInResult> checkInWithFace(Json payload) override;
    QCoro::Task<> checkOut(QDateTime checkOutAt, QString remoteId) override;
    QCoro::Task<std::vector<Json>> getMyRecords(QDateTime from, QDateTime to, int limit) override;

private:
    std::shared_ptr<HttpClient> _client;
};

}  // namespace vxgo
