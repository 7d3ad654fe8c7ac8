// Records of the service's history answer, one by one and merged with the
// records this device has not sent yet, through the real data source and
// repository.

#include "core/async/wait_for.h"
#include "core/database/app_database.h"
#include "core/network/http_client.h"
#include "core/network/json_read.h"
#include "features/attendance/data/attendance_local_datasource.h"
#include "features/attendance/data/attendance_record_model.h"
#include "features/attendance/data/attendance_remote_datasource.h"
#include "features/attendance/data/attendance_repository_impl.h"
#include "support/canned_http_server.h"
#include "support/fuzz_support.h"

#include <QDateTime>


namespace {

const QString kUser = QStringLiteral("7");

// Two stays of the worker that the service has not seen, so that the merge
// has something to interleave.
void seedUnsentStays(vxgo::AttendanceLocalDatasource& local) {
    const QDateTime base(QDate(2024, 5, 1), QTime(8, 0));
    for (int i = 0; i < 2; ++i) {
        vxgo::AttendanceRecordsTableCompanion row;
        row.id = QStringLiteral("local-%1").arg(i);
        row.tenantId = QStringLiteral("1");
        row.siteId = QStringLiteral("15");
        row.checkInPointId = std::optional<QString>();
        row.userId = kUser;
        row.checkInAt = base.addDays(i);
        row.checkOutAt = i ? std::optional<QDateTime>(base.addDays(i).addSecs(3600)) : std::nullopt;
        row.method = QStringLiteral("gps");
        row.isSynced = false;
        (void)vxgo::waitFor(local.insertCheckIn(row));
    }
}

struct Stack {
    std::shared_ptr<vxgo::AttendanceLocalDatasource> local;
    std::shared_ptr<vxgo::AttendanceRepositoryImpl> repository;
};

Stack& stack() {
    static Stack s = [] {
        auto served = vxgo::fuzz::served();
        Stack made;
        made.local = std::make_shared<vxgo::AttendanceLocalDatasource>(vxgo::fuzz::scratchDatabase());
        seedUnsentStays(*made.local);
        made.repository = std::make_shared<vxgo::AttendanceRepositoryImpl>(
            made.local, std::make_shared<vxgo::AttendanceRemoteDatasourceImpl>(served.client));
        return made;
    }();
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    stack();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input = vxgo::fuzz::bytesOf(data, size);
    // Each record object alone.
    if (const auto body = vxgo::decodeHttpBody(input.mid(1))) {
        if (const vxgo::Json* list = vxgo::json_read::member(*body, "data"); list && list->is_array()) {
            for (const vxgo::Json& json : *list) {
                try {
                    (void)vxgo::AttendanceRecordModel::fromJson(json);
                } catch (const vxgo::JsonTypeError&) {
                }
            }
        }
    }

    // The whole history read: the service's answer merged with the local rows.
    auto& s = stack();
    vxgo::fuzz::serveInput(vxgo::fuzz::served().server, input);
    const QDateTime from(QDate(2024, 4, 1), QTime(0, 0));
    const QDateTime to(QDate(2024, 6, 1), QTime(0, 0));
    try {
        const auto result = vxgo::waitFor(s.repository->getHistory(from, to, kUser));
        if (!result.isFailure()) {
            const auto& records = result.value();
            for (qsizetype i = 1; i < records.size(); ++i)
                if (records[i - 1].checkInAt < records[i].checkInAt) vxgo::fuzz::fail("history not newest first");
        }
    } catch (const vxgo::JsonTypeError&) {
        // Documented: an answer that cannot be read as records reaches the caller.
    }
    return 0;
}
