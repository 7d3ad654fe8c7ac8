#pragma once

#include "features/attendance/face/data/face_remote_datasource.h"
#include "features/attendance/face/domain/face_repository.h"

#include <memory>

namespace vxgo {

// Every operation by the standard scheme (`_guard`): AuthException →
// AuthFailure, NetworkException → NetworkFailure, other AppException →
// ServerFailure; anything else (a malformed answer) propagates.
class FaceRepositoryImpl : public FaceRepository {
public:
    explicit FaceRepositoryImpl(std::shared_ptr<FaceRemoteDatasource> remote);

    QCoro::Task<Result<void>> enroll(QDateTime consentAt, QStringList photosBase64) override;
    QCoro::Task<Result<FaceEnrollmentStatus>> getStatus() override;
    QCoro::Task<Result<void>> deleteEnrollment() override;

private:
    template <class T>
    static QCoro::Task<Result<T>> _guard(QCoro::Task<T> call);

    std::shared_ptr<FaceRemoteDatasource> _remote;
};

}  // namespace vxgo
