/*
 * Passes each face data source task through one shared guard, which yields the Result the domain
 * layer expects.
 */
#include "features/attendance/face/data/face_repository_impl.h"

#include "core/error/error_mapping.h"

namespace vxgo {

// T is deduced from the task: void for enroll and deleteEnrollment, FaceEnrollmentStatus for
// getStatus. This template can be defined here because it is private and used only below.
template <class T>
QCoro::Task<Result<T>> FaceRepositoryImpl::_guard(QCoro::Task<T> call) {
    return guarded(schemes::standard, std::move(call));
}

FaceRepositoryImpl::FaceRepositoryImpl(std::shared_ptr<FaceRemoteDatasource> remote) : _remote(std::move(remote)) {}

QCoro::Task<Result<void>> FaceRepositoryImpl::enroll(QDateTime consentAt, QStringList photosBase64) {
    return _guard(_remote->enroll(std::move(consentAt), std::move(photosBase64)));
}

QCoro::Task<Result<FaceEnrollmentStatus>> FaceRepositoryImpl::getStatus() { return _guard(_remote->getStatus()); }

QCoro::Task<Result<void>> FaceRepositoryImpl::deleteEnrollment() { return _guard(_remote->deleteEnrollment()); }

}  // namespace vxgo
