/*
 * Passes each call to the data source and hands the task to guarded, which turns the mapped
 * exceptions into failures in the Result. The data source must not be null.
 */
#include "features/attendance/supervision/data/supervisor_repository_impl.h"

#include "core/error/error_mapping.h"

namespace vxgo {

SupervisorRepositoryImpl::SupervisorRepositoryImpl(std::shared_ptr<SupervisorRemoteDatasource> remote)
    : _remote(std::move(remote)) {}

QCoro::Task<Result<QList<ActiveAttendance>>> SupervisorRepositoryImpl::getRecords() {
    return guarded(schemes::standard, _remote->getRecords());
}

QCoro::Task<Result<void>> SupervisorRepositoryImpl::closeRecord(QString recordId) {
    return guarded(schemes::standard, _remote->closeRecord(std::move(recordId)));
}

}  // namespace vxgo
