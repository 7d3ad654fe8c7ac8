#pragma once

#include "features/attendance/face/domain/face_repository.h"

#include <memory>

namespace vxgo {

// What the face state machine calls; every operation passes straight
// through to the repository.
class FaceUseCases {
public:
    explicit FaceUseCases(std::shared_ptr<FaceRepository> repository) : _repository(std::move(repository)) {}

    QCoro::Task<Result<void>> enroll(QDateTime consentAt, QStringList photosBase64) {
        return _repository->enroll(std::move(consentAt), std::move(photosBase64));
    }
    QCoro::Task<Result<FaceEnrollmentStatus>> getStatus() { return _repository->getStatus(); }
    QCoro::Task<Result<void>> deleteEnrollment() { return _repository->deleteEnrollment(); }

private:
    std::shared_ptr<FaceRepository> _repository;
};

}  // namespace vxgo
