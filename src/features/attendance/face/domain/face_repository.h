#pragma once

#include "core/error/result.h"
#include "features/attendance/face/domain/face_enrollment_status.h"

#include <QCoro/QCoroTask>
#include <QStringList>

namespace vxgo {

class FaceRepository {
public:
    virtual ~FaceRepository() = default;

    // `photosBase64`: the photographs, each encoded in Base64, in order.
    virtual QCoro::Task<Result<void>> enroll(QDateTime consentAt, QStringList photosBase64) = 0;
    virtual QCoro::Task<Result<FaceEnrollmentStatus>> getStatus() = 0;
    virtual QCoro::Task<Result<void>> deleteEnrollment() = 0;
};

}  // namespace vxgo
