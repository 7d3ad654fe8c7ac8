/*
 * Asks the service for recent records, picks the first that is neither checked out nor voided, and
 * hands it to the local store, which reports what this device holds of it.
 */
#include "features/attendance/data/service_open_stay.h"

#include "features/attendance/data/attendance_record_model.h"
#include "features/attendance/data/attendance_remote_datasource.h"

namespace vxgo {

namespace {

constexpr int kLookBackDays = 31;

}  // namespace

QCoro::Task<std::optional<ServiceOpenStay>> takeOverServiceOpenStay(std::shared_ptr<AttendanceRemoteDatasource> remote,
                                                                    std::shared_ptr<AttendanceLocalDatasource> local,
                                                                    QDateTime now, QString tenantId, QString userId) {
    // The range ends a day after `now`, so records stamped somewhat ahead of this device's clock
    // are still included.
    auto reading = remote->getMyRecords(now.addDays(-kLookBackDays), now.addDays(1),
                                        AttendanceLocalDatasource::kHistoryLimit);
    const std::vector<Json> answer = co_await reading;
    for (const Json& json : answer) {
        const AttendanceRecord record = AttendanceRecordModel::fromJson(json);
        if (record.checkOutAt || record.isVoided()) continue;
        auto row = AttendanceRecordModel::serviceStayRow(json, record, tenantId, userId);
        // Taken before the row is moved into the store call below.
        QString id = row.id.get();
        auto storing = local->insertIfUnknown(std::move(row));
        const AttendanceLocalDatasource::OpenStay here = co_await storing;
        // Returns at the first open record; later ones are not looked at.
        co_return ServiceOpenStay{std::move(id), here};
    }
    co_return std::nullopt;
}

}  // namespace vxgo
