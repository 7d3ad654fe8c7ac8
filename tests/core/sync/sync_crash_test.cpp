// Crash safety: a worker program checks in and out while the sync engine
// sends the queue, and is killed (SIGKILL) at many points: right after the
// service answered a request and before anything of it was stored, and at
// random moments. It is started again on the same database each time, and
// finally left to flush. Every check-in and check-out the worker was told
// about must then be on the service exactly once, closed where it was
// closed, and the outbox must be empty.

#include "sync_fixture.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRandomGenerator>

#include <csignal>

using namespace vxgo;
using namespace vxgo::test;

namespace {

struct ChildRun {
    QStringList told;  // "IN <id>", "OUT <id>"
    bool killed = false;
    int exitCode = 0;
    QString errors;
};

// Runs the child to its end; with `killAfterMs`, kills it that long after
// it said it is at work.
ChildRun runChild(const QStringList& args, std::optional<int> killAfterMs) {
    QProcess child;
    child.start(QStringLiteral(VXGO_SYNC_CRASH_CHILD), args);
    ChildRun result;
    if (!child.waitForStarted(10000)) {
        result.errors = QStringLiteral("did not start");
        return result;
    }
    QByteArray out;
    if (killAfterMs) {
        QDeadlineTimer ready(30000);
        while (!out.contains("READY\n") && child.state() == QProcess::Running && !ready.hasExpired()) {
            child.waitForReadyRead(100);
            out += child.readAllStandardOutput();
        }
        if (!child.waitForFinished(*killAfterMs) && child.state() == QProcess::Running)
            ::kill(pid_t(child.processId()), SIGKILL);
    }
    child.waitForFinished(60000);
    out += child.readAllStandardOutput();
    result.killed = child.exitStatus() == QProcess::CrashExit;
    result.exitCode = child.exitCode();
    result.errors = QString::fromUtf8(child.readAllStandardError());
    for (const auto& line : QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts))
        if (line != QLatin1String("READY")) result.told << line.trimmed();
    return result;
}

}  // namespace

TEST(SyncCrashSafety, EverythingTheWorkerWasToldAboutReachesTheServiceExactlyOnce) {
    Service service;
    ASSERT_TRUE(service.started()) << service.errors().toStdString();
    const auto [token, userId] = signIn(service.url(), service.caFile(), "ana");
    QTemporaryDir dir;
    const QString dbPath = dir.filePath(QStringLiteral("vx_go.sqlite"));
    const QStringList common{dbPath, service.url(), service.caFile(), token, userId};

    constexpr int kActions = 6;
    constexpr int kRuns = 60;
    QStringList checkedIn, checkedOut;
    int kills = 0, killedOnAnswer = 0;
    auto* random = QRandomGenerator::global();
    for (int r = 0; r < kRuns; ++r) {
        QStringList args = QStringList{QStringLiteral("work")} + common + QStringList{QString::number(kActions)};
        std::optional<int> killAfter;
        if (r % 2 == 0) {
            // Die on the n-th answer, n = 1 .. 6 in turn.
            args << QString::number(r / 2 % kActions + 1);
        } else {
            killAfter = int(random->bounded(0, 700));
        }
        if (r % 10 == 5) service.faults({{"latency_ms", 40}});  // widen the windows now and then
        if (r % 10 == 8) service.reset();
        const ChildRun child = runChild(args, killAfter);
        ASSERT_TRUE(child.killed || child.exitCode == 0)
            << "run " << r << " ended with " << child.exitCode << ": " << child.errors.toStdString();
        if (child.killed) {
            ++kills;
            if (!killAfter) ++killedOnAnswer;
        }
        for (const auto& line : child.told) {
            if (line.startsWith(QLatin1String("IN "))) checkedIn << line.mid(3);
            else if (line.startsWith(QLatin1String("OUT "))) checkedOut << line.mid(4);
        }
    }
    service.reset();
    std::printf("[ crash    ] %d runs, %d killed (%d on a service answer, %d at a random moment); "
                "%d check-ins and %d check-outs told\n",
                kRuns, kills, killedOnAnswer, kills - killedOnAnswer, int(checkedIn.size()), int(checkedOut.size()));
    EXPECT_GE(kills, kRuns / 2);
    ASSERT_FALSE(checkedIn.isEmpty());

    const ChildRun finish = runChild(QStringList{QStringLiteral("sync")} + common, std::nullopt);
    ASSERT_FALSE(finish.killed) << finish.errors.toStdString();
    EXPECT_EQ(finish.told, QStringList{QStringLiteral("LEFT 0")}) << finish.errors.toStdString();

    for (const auto& id : checkedIn) {
        const Json onService = service.records(id);
        ASSERT_EQ(onService.size(), 1u) << "check-in " << id.toStdString();
        if (checkedOut.contains(id)) EXPECT_EQ(onService[0]["status"], "closed") << id.toStdString();
    }
    // A run may be killed after its check-in was stored but before it could
    // tell; a later run then checks that record out. Such a check-out must
    // reach the service just the same.
    for (const auto& id : checkedOut) {
        const Json onService = service.records(id);
        ASSERT_EQ(onService.size(), 1u) << "check-out " << id.toStdString();
        EXPECT_EQ(onService[0]["status"], "closed") << id.toStdString();
    }

    // Every record on this device, told or not, is on the service once and
    // marked synchronised with the service's id.
    AppDatabase db(openConnectionAt(dbPath));
    EXPECT_EQ(run(db.outboxTable.count()), 0);
    const auto rows = run(db.attendanceRecordsTable.select());
    EXPECT_GE(rows.size(), checkedIn.size());
    for (const auto& row : rows) {
        const Json onService = service.records(row.id);
        ASSERT_EQ(onService.size(), 1u) << row.id.toStdString();
        EXPECT_TRUE(row.isSynced) << row.id.toStdString();
        EXPECT_EQ(row.remoteId, QString::number(onService[0]["id"].get<qint64>()));
        EXPECT_EQ(row.checkOutAt.has_value(), onService[0]["status"] == "closed") << row.id.toStdString();
    }
    run(db.close());
}
