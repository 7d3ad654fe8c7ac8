#pragma once

#include "core/network/http_types.h"
#include "features/attendance/face/domain/face_enrollment_status.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <memory>

namespace vxgo {

class HttpClient;

// The service's face enrolment of the signed-in user.
//
// A request failure becomes: 401 → AuthException "Sesión expirada"; 403 →
// AuthException "Sin permiso"; no answer at all → NetworkException "Sin
// conexión a internet"; 500 and above → ServerException "Error del
// servidor"; any other status → ServerException with the answer's
// "message" text, or "Error del servidor" without one. Errors that are not
// request failures pass unchanged.
class FaceRemoteDatasource {
public:
    virtual ~FaceRemoteDatasource() = default;

    // Sends consent with its moment and the photographs (Base64, in order).
    virtual QCoro::Task<> enroll(QDateTime consentAt, QStringList photosBase64) = 0;
    // The answer must be an object; its "data" object is read when there is
    // one, else the object itself. Raises JsonTypeError otherwise.
    virtual QCoro::Task<FaceEnrollmentStatus> getStatus() = 0;
    virtual QCoro::Task<> deleteEnrollment() = 0;
};

// Reads a face status answer as getStatus does: raises JsonTypeError for an
// answer that is no object, or whose status has members of the wrong type.
FaceEnrollmentStatus readFaceStatusAnswer(const std::optional<Json>& answer);

// Raises the exception a failed request of the face data source means (see
// above).
[[noreturn]] void raiseFaceRequestFailure(const HttpRequestError& error);

class FaceRemoteDatasourceImpl : public FaceRemoteDatasource {
public:
    explicit FaceRemoteDatasourceImpl(std::shared_ptr<HttpClient> client);

    QCoro::Task<> enroll(QDateTime consentAt, QStringList photosBase64) override;
    QCoro::Task<FaceEnrollmentStatus> getStatus() override;
    QCoro::Task<> deleteEnrollment() override;

private:
    std::shared_ptr<HttpClient> _client;
};

}  // namespace vxgo
