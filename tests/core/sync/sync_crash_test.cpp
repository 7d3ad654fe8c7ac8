// Crash safety: a worker program checks in and out and reports work-order
// blockages while the sync engine sends the queue, and is killed (SIGKILL)
// at many points: right after the service answered a request and before
// anything of it was stored, and at random moments. Some runs check in
// online, so that a kill falls between the service's answer and the local
// insert. It is started again on the same database each time (the file must
// pass PRAGMA integrity_check at every start), and finally left to flush.
// Every check-in and check-out the worker was told about must then be on
// the service exactly once, closed where it was closed, every change must
// have reached the work-order side, and the outbox must be empty.
//
// VXGO_CRASH_POINTS sets the number of kill points (60 here; see
// scripts/crash-soak.sh for a long soak); VXGO_CRASH_SEED replays the
// random choices of an earlier run, whose seed is printed.

#include "app/database_schema.h"
#include "sync_fixture.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRandomGenerator>

#include <csignal>
#include <limits>

using namespace vxgo;
using namespace vxgo::test;

namespace {

struct ChildRun {
    QStringList told;  // "IN <id>", "OUT <id>", "WO <reason>"
    QString integrity;
    bool killed = false;
    int exitCode = 0;
    QString errors;
};

// Runs the child to its end; with `killAfterMs`, kills it that long after
// it said it is at work; with `progressTimeoutMs`, waits for as long as the
// outbox count it reports goes down at least that often.
ChildRun runChild(const QStringList& args, std::optional<int> killAfterMs, const QProcessEnvironment& env,
                  std::optional<int> progressTimeoutMs = std::nullopt) {
    QProcess child;
    child.setProcessEnvironment(env);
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
    if (progressTimeoutMs) {
        // Runs as long as the count it reports keeps going down.
        QDeadlineTimer stalled(*progressTimeoutMs);
        int lowest = std::numeric_limits<int>::max();
        while (child.state() == QProcess::Running && !stalled.hasExpired()) {
            child.waitForReadyRead(500);
            out += child.readAllStandardOutput();
            for (const auto& line : QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts)) {
                const int count = line.section(u' ', 1).toInt();
                if ((line.startsWith(QLatin1String("PENDING ")) || line.startsWith(QLatin1String("LEFT "))) && count < lowest) {
                    lowest = count;
                    stalled.setRemainingTime(*progressTimeoutMs);
                }
            }
        }
    }
    child.waitForFinished(60000);
    out += child.readAllStandardOutput();
    result.killed = child.exitStatus() == QProcess::CrashExit;
    result.exitCode = child.exitCode();
    result.errors = QString::fromUtf8(child.readAllStandardError());
    for (const auto& line : QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("INTEGRITY ")))
            result.integrity = line.mid(10).trimmed();
        else if (line != QLatin1String("READY") && !line.startsWith(QLatin1String("PENDING ")))
            result.told << line.trimmed();
    }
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
    const int kRuns = qEnvironmentVariableIsSet("VXGO_CRASH_POINTS") ? qEnvironmentVariableIntValue("VXGO_CRASH_POINTS") : 60;
    const quint32 seed = qEnvironmentVariableIsSet("VXGO_CRASH_SEED")
                             ? quint32(qEnvironmentVariable("VXGO_CRASH_SEED").toUInt())
                             : QRandomGenerator::system()->generate();
    std::printf("[ crash    ] %d kill points, seed %u (replay with VXGO_CRASH_SEED=%u)\n", kRuns, seed, seed);
    std::fflush(stdout);
    QRandomGenerator generator(seed);
    auto* random = &generator;
    const QString sentLog = dir.filePath(QStringLiteral("work-orders-sent.log"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VXGO_CRASH_SENT_LOG"), sentLog);

    // The worker's records the service held before: the seeded ones.
    const auto clientIdsOnService = [&service] {
        QStringList ids;
        const Json held = service.control("GET", "/records?username=ana");
        for (const auto& record : held["data"])
            ids << (record["client_id"].is_string() ? QString::fromStdString(record["client_id"].get<std::string>())
                                                    : QString::fromStdString(record["client_id"].dump()));
        return ids;
    };
    const QStringList before = clientIdsOnService();

    // Everything a point does comes from the seed, so that a failure replays:
    // how it dies, whether each check-in goes online or is queued, and
    // whether the service answers slowly.
    QStringList checkedIn, checkedOut, changes;
    int kills = 0, killedOnAnswer = 0, killedAtRandom = 0, onlineCheckIns = 0;
    for (int r = 0; r < kRuns; ++r) {
        QStringList args = QStringList{QStringLiteral("work")} + common + QStringList{QString::number(kActions)};
        std::optional<int> killAfter;
        if (random->bounded(2) == 0)
            args << QString::number(random->bounded(1, kActions + 1));  // dies on the n-th answer
        else
            killAfter = int(random->bounded(0, 700));
        if (random->bounded(5) == 0)
            service.faults({{"latency_ms", 40}});  // widens the windows
        else
            service.reset();
        QString pattern;
        for (int a = 0; a < kActions; ++a) pattern += random->bounded(2) ? u'1' : u'0';
        onlineCheckIns += int(pattern.count(u'1'));
        QProcessEnvironment runEnv = env;
        runEnv.insert(QStringLiteral("VXGO_CRASH_ONLINE"), pattern);
        const ChildRun child = runChild(args, killAfter, runEnv);
        ASSERT_EQ(child.integrity, QStringLiteral("ok")) << "run " << r << ", seed " << seed;
        ASSERT_TRUE(child.killed || child.exitCode == 0)
            << "run " << r << " (seed " << seed << ") ended with " << child.exitCode << ": " << child.errors.toStdString()
            << " after " << child.told.join(QStringLiteral(", ")).toStdString();
        if (child.killed) {
            ++kills;
            if (killAfter) ++killedAtRandom;
            else ++killedOnAnswer;
        }
        for (const auto& line : child.told) {
            if (line.startsWith(QLatin1String("IN "))) checkedIn << line.mid(3);
            else if (line.startsWith(QLatin1String("OUT "))) checkedOut << line.mid(4);
            else if (line.startsWith(QLatin1String("WO "))) changes << line.mid(3);
        }
    }
    service.reset();
    EXPECT_GE(kills, kRuns / 2);
    ASSERT_FALSE(checkedIn.isEmpty());

    const ChildRun finish = runChild(QStringList{QStringLiteral("sync")} + common, std::nullopt, env, 120000);
    ASSERT_EQ(finish.integrity, QStringLiteral("ok"));
    ASSERT_FALSE(finish.killed) << finish.errors.toStdString();
    ASSERT_FALSE(finish.told.isEmpty()) << finish.errors.toStdString();
    std::printf("[ crash    ] back online: %s\n", qPrintable(finish.told.join(QStringLiteral(", "))));
    for (const auto& line : finish.told) {
        if (line.startsWith(QLatin1String("IN "))) checkedIn << line.mid(3);
        else if (line.startsWith(QLatin1String("OUT "))) checkedOut << line.mid(4);
    }
    EXPECT_EQ(finish.told.last(), QStringLiteral("LEFT 0")) << finish.errors.toStdString();
    EXPECT_EQ(finish.exitCode, 0) << "the worker back online could not work: " << finish.errors.toStdString();

    // A run may be killed after its check-in was stored but before it could
    // tell; a later run then checks that record out. Such a check-out must
    // reach the service just the same.
    int lost = 0, duplicated = 0, leftOpen = 0;
    const QStringList told = checkedIn + checkedOut;
    for (const auto& id : told) {
        const Json onService = service.records(id);
        if (onService.empty()) ++lost;
        if (onService.size() > 1) ++duplicated;
        if (checkedOut.contains(id) && !onService.empty() && onService[0]["status"] != "closed") ++leftOpen;
    }
    // Work-order changes carry no key the other side could recognise, so one
    // sent again after a kill arrives twice; that is counted, not failed.
    QFile log(sentLog);
    QHash<QString, int> sent;
    if (log.open(QIODevice::ReadOnly))
        for (const auto& line : QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts)) ++sent[line];
    int changesLost = 0, changesRepeated = 0;
    for (const auto& reason : changes) {
        if (!sent.contains(reason)) ++changesLost;
        else if (sent[reason] > 1) ++changesRepeated;
    }
    std::printf("[ crash    ] seed %u: %d points run (%d of %d actions online), %d killed (%d on a service answer, %d at a random "
                "moment); told %d check-ins, %d check-outs, %d work-order changes; attendance lost %d, duplicated "
                "%d, check-outs not closed %d; work-order changes lost %d, sent twice %d\n",
                seed, kRuns, onlineCheckIns, kRuns * kActions, kills, killedOnAnswer, killedAtRandom, int(checkedIn.size()),
                int(checkedOut.size()), int(changes.size()), lost, duplicated, leftOpen, changesLost, changesRepeated);
    EXPECT_EQ(lost, 0) << "seed " << seed;
    EXPECT_EQ(duplicated, 0) << "seed " << seed;
    EXPECT_EQ(leftOpen, 0) << "seed " << seed;
    EXPECT_EQ(changesLost, 0) << "seed " << seed;

    // Every record on this device, told or not, is on the service once and
    // marked synchronised with the service's id.
    AppDatabase db(openConnectionAt(dbPath, appDatabaseSchema()));
    EXPECT_EQ(run(db.outboxTable.count()), 0);
    const auto rows = run(db.table<AttendanceRecordsTable>().select());
    EXPECT_GE(rows.size(), checkedIn.size());
    for (const auto& row : rows) {
        const Json onService = service.records(row.id);
        ASSERT_EQ(onService.size(), 1u) << row.id.toStdString();
        EXPECT_TRUE(row.isSynced) << row.id.toStdString();
        EXPECT_EQ(row.remoteId, QString::number(onService[0]["id"].get<qint64>()));
        EXPECT_EQ(row.checkOutAt.has_value(), onService[0]["status"] == "closed") << row.id.toStdString();
    }
    run(db.close());

    // And nothing else reached the service: its new records of the worker
    // are exactly this device's rows, each once. (A duplicate under another
    // client id, or a record accepted that this device never stored, shows
    // here and nowhere above.)
    QStringList added = clientIdsOnService();
    for (const auto& id : before) added.removeOne(id);
    QStringList here;
    for (const auto& row : rows) here << row.id;
    added.sort();
    here.sort();
    std::printf("[ crash    ] the service holds %d new records of the worker, this device %d\n", int(added.size()),
                int(here.size()));
    EXPECT_EQ(added.join(u' ').toStdString(), here.join(u' ').toStdString()) << "seed " << seed;
}
