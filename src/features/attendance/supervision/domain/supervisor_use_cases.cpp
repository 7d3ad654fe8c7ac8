/*
 * Reads the open check-ins through the repository and groups them by site, while a close goes
 * straight to the repository. The repository must not be null, since both operations call it.
 */
#include "features/attendance/supervision/domain/supervisor_use_cases.h"

namespace vxgo {

namespace {

// Takes the repository by value: the use cases may go away while it waits.
QCoro::Task<Result<ActiveAttendanceBySite>> grouped(std::shared_ptr<SupervisorRepository> repository) {
    auto reading = repository->getRecords();
    const auto records = co_await reading;
    // Tested before value() is used: a failed read has no list to group, so its failure becomes
    // the result.
    if (records.isFailure()) co_return records.failure();
    co_return SupervisorUseCases::_groupBySite(records.value());
}

}  // namespace

SupervisorUseCases::SupervisorUseCases(std::shared_ptr<SupervisorRepository> repository)
    : _repository(std::move(repository)) {}

QCoro::Task<Result<ActiveAttendanceBySite>> SupervisorUseCases::activeBySite() { return grouped(_repository); }

QCoro::Task<Result<void>> SupervisorUseCases::closeRecord(QString recordId) {
    return _repository->closeRecord(std::move(recordId));
}

ActiveAttendanceBySite SupervisorUseCases::_groupBySite(const QList<ActiveAttendance>& records) {
    return ActiveAttendanceBySite(records);
}

}  // namespace vxgo
