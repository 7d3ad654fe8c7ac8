// Records of the service's history answer, one by one and merged by the
// repository with the records this device has not sent yet.
//
// Input: the first byte picks the answer's status, the rest is its body.
// The answer reaches the real repository through a data source that hands
// it to the same readers as the real one, without a request; the corpus
// replay also sends each input through the real data source, which must
// agree with them.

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

// The records request answered with the input.
class CannedRecords : public vxgo::AttendanceRemoteDatasource {
public:
    vxgo::fuzz::CannedAnswer answer;

    QCoro::Task<QString> checkIn(vxgo::Json) override { co_return QString(); }
    QCoro::Task<vxgo::FaceCheckInResult> checkInWithFace(vxgo::Json) override { co_return {}; }
    QCoro::Task<> checkOut(QDateTime, QString) override { co_return; }
    QCoro::Task<std::vector<vxgo::Json>> getMyRecords(QDateTime, QDateTime, int) override {
        if (!answer.succeeded()) vxgo::raiseAttendanceRequestFailure(answer.error());
        co_return vxgo::readMyRecordsAnswer(answer.body);
    }
};

struct Stack {
    std::shared_ptr<CannedRecords> remote;
    std::shared_ptr<vxgo::AttendanceRepositoryImpl> repository;
};

Stack& stack() {
    static Stack s = [] {
        Stack made;
        auto local = std::make_shared<vxgo::AttendanceLocalDatasource>(vxgo::fuzz::scratchDatabase());
        seedUnsentStays(*local);
        made.remote = std::make_shared<CannedRecords>();
        made.repository = std::make_shared<vxgo::AttendanceRepositoryImpl>(local, made.remote);
        return made;
    }();
    return s;
}

// The real data source's reading of the input, through a request.
void checkRequestAgrees(const QByteArray& input, const vxgo::fuzz::CannedAnswer& answer) {
    auto s = vxgo::fuzz::served();
    static vxgo::AttendanceRemoteDatasourceImpl remote(s.client);
    vxgo::fuzz::serveInput(s.server, input);
    const QDateTime at(QDate(2024, 5, 1), QTime(0, 0));
    std::vector<vxgo::Json> fetched, read;
    const QString raised = vxgo::fuzz::raisedBy([&] { fetched = vxgo::waitFor(remote.getMyRecords(at, at, 50)); });
    const QString expected = vxgo::fuzz::raisedBy([&] {
        if (!answer.succeeded()) vxgo::raiseAttendanceRequestFailure(answer.error());
        read = vxgo::readMyRecordsAnswer(answer.body);
    });
    if (raised != expected || fetched != read) vxgo::fuzz::fail("the data source and its readers disagree", raised);
}

// The whole history read: the service's answer merged with the local rows.
void mergeWithLocal(Stack& s) {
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
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    stack();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input = vxgo::fuzz::bytesOf(data, size);
    auto& s = stack();
    s.remote->answer = vxgo::fuzz::answerOf(input);

    // Each record object alone (the merge stops at the first it cannot read).
    std::size_t records = 0;
    try {
        for (const vxgo::Json& json : vxgo::readMyRecordsAnswer(s.remote->answer.body)) {
            ++records;
            try {
                (void)vxgo::AttendanceRecordModel::fromJson(json);
            } catch (const vxgo::JsonTypeError&) {
            }
        }
    } catch (const vxgo::JsonTypeError&) {
    }

    // The merge costs a database read: the fuzzer spends it only on an
    // answer with records to merge (any other leaves the local list as it
    // is, or fails before the merge); the corpus replay on every input.
    if (vxgo::fuzz::kReplaying || (s.remote->answer.succeeded() && records > 0)) mergeWithLocal(s);

    if constexpr (vxgo::fuzz::kReplaying) checkRequestAgrees(input, s.remote->answer);
    return 0;
}
