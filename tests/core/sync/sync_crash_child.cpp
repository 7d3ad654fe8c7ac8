// The program the crash-safety test kills: a worker who checks in and out
// (every check-in queued, as without connection) while the sync engine sends
// the queue to the reference service, and a finishing run that flushes.
//
//   sync_crash_child work <db> <url> <ca> <token> <user id> <actions> [<die after answer n>]
//   sync_crash_child sync <db> <url> <ca> <token> <user id>   (the worker back online: works, then flushes)
//
// Both print "INTEGRITY <PRAGMA integrity_check>" first. "work" then prints
// "READY" when it begins, then "IN <record id>" / "OUT <record id>" / "WO
// <reason>" once the worker has been told the check-in / check-out /
// work-order change is registered. With a last argument n it kills itself
// with SIGKILL when the n-th answer of the service arrives, after the
// service did the work and before anything of it is stored here.
// VXGO_CRASH_ONLINE holds one "0" or "1" per action: with "1" that action's
// check-in goes to the service first (as with a connection), so a kill can
// fall between the service's answer and the local insert; with "0" (or
// none) it finds no connection and is queued. Every work-order change the substitute accepts is appended
// to the file VXGO_CRASH_SENT_LOG names. "sync" prints "LEFT <entries left
// in the outbox>" after each flush, until it reaches 0 or stops going down,
// and "PENDING <entries>" every 5 seconds meanwhile.

#include "app/database_schema.h"
#include "core/async/wait_for.h"
#include "core/database/app_database.h"
#include "core/network/interceptors.h"
#include "core/platform/connectivity.h"
#include "core/platform/in_memory_secure_store.h"
#include "core/sync/sync_engine.h"
#include "features/attendance/data/attendance_local_datasource.h"
#include "features/attendance/data/attendance_outbox.h"
#include "features/attendance/data/attendance_remote_datasource.h"
#include "features/attendance/data/attendance_repository_impl.h"
#include "features/work_orders/data/work_order_outbox.h"
#include "features/work_orders/data/work_order_local_datasource.h"
#include "features/work_orders/data/work_order_remote_datasource.h"
#include "features/work_orders/data/work_order_repository_impl.h"

#include <QCoreApplication>
#include <QFile>
#include <QUuid>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>

#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace vxgo;

namespace {

const QString kTenant = QStringLiteral("1");
const QString kSite = QStringLiteral("15");

class DieOnAnswer : public Interceptor {
public:
    explicit DieOnAnswer(int n) : _left(n) {}
    QCoro::Task<> onResponse(const HttpRequest&, const HttpResponse&) override {
        if (--_left == 0) ::kill(::getpid(), SIGKILL);
        co_return;
    }

private:
    int _left;
};

// The log's last failed exchange (secrets masked), told when a flush
// leaves entries behind: the harness has nothing else to say why.
QByteArray lastFailure;

std::shared_ptr<HttpClient> client(const QString& url, const QString& ca, std::shared_ptr<SecureStore> store) {
    ServiceClientConfig config;
    config.baseUrl = QUrl(url);
    config.caFile = ca;
    config.connectTimeout = std::chrono::milliseconds(3000);
    config.receiveTimeout = std::chrono::milliseconds(10000);
    config.log = [](const QByteArray& entry) {
        if (entry.contains("[HTTP ERROR]")) lastFailure = entry;
    };
    return createHttpClient(config, std::move(store));
}

// An origin on which nothing listens.
QString unreachable() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const auto port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

// The work-order substitute, noting every blockage it accepted.
class LoggedWorkOrders : public WorkOrderRemoteDatasourceMock {
public:
    explicit LoggedWorkOrders(QString path) : _path(std::move(path)) {}
    QCoro::Task<> reportBlockage(QString id, QString reason) override {
        return logged(WorkOrderRemoteDatasourceMock::reportBlockage(id, reason), reason, _path);
    }

private:
    static QCoro::Task<> logged(QCoro::Task<> sending, QString reason, QString path) {
        co_await sending;
        if (path.isEmpty()) co_return;
        QFile log(path);
        if (log.open(QIODevice::Append)) log.write(reason.toUtf8() + '\n');
    }
    QString _path;
};

QString integrity(AppDatabase& db) {
    return vxgo::waitFor(db.transaction([](SqlConnection& c) {
        QStringList lines;
        for (const auto& row : c.query("PRAGMA integrity_check")) lines << std::get<QString>(row.at(0));
        return lines.join(QLatin1Char(' '));
    }));
}

void say(const char* what, const QString& id) {
    std::printf("%s %s\n", what, qPrintable(id));
    std::fflush(stdout);
}

// One step of the worker: checks out the stay this device shows open, or
// checks in. A check-in that finds an earlier run's stay the service accepted
// and this device never stored has it taken over (online only): the next
// step checks it out. A non-zero code says what went wrong.
struct Acted {
    enum What { checkedIn, checkedOut, tookOver } what = tookOver;
    int code = 0;
};

Acted act(AttendanceRepositoryImpl& repository, const QString& userId, bool online) {
    const auto active = vxgo::waitFor(repository.getActiveRecord(kSite, userId));
    if (active.isFailure()) return {Acted::tookOver, 3};
    if (active.value()) {
        const auto out = vxgo::waitFor(repository.checkOut(active.value()->id));
        if (out.isFailure()) return {Acted::checkedOut, 4};
        say("OUT", out.value().id);
        return {Acted::checkedOut, 0};
    }
    const auto in = vxgo::waitFor(
        repository.checkIn({.method = CheckInMethod::gps, .siteId = kSite, .tenantId = kTenant, .userId = userId}));
    if (in.isFailure()) {
        const bool takenOver = online && in.failure().message().contains(QStringLiteral("entrada abierta"));
        return {Acted::tookOver, takenOver ? 0 : 5};
    }
    if (in.value().isSynced && !online) return {Acted::checkedIn, 5};
    say("IN", in.value().id);
    return {Acted::checkedIn, 0};
}

QCoro::Task<> reportPending(AppDatabase& db) {
    auto counting = db.outboxTable.count();
    const auto pending = co_await counting;
    std::printf("PENDING %d\n", int(pending));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 7) {
        std::fprintf(stderr, "usage: see the source\n");
        return 2;
    }
    const QString mode = args[1], dbPath = args[2], url = args[3], ca = args[4], token = args[5], userId = args[6];

    AppDatabase db(openConnectionAt(dbPath, appDatabaseSchema()));
    say("INTEGRITY", integrity(db));
    auto store = std::make_shared<InMemorySecureStore>();
    vxgo::waitFor(store->write(QStringLiteral("access_token"), token));
    vxgo::waitFor(store->write(QStringLiteral("tenant_id"), kTenant));
    auto serviceClient = client(url, ca, store);
    if (mode == QLatin1String("work") && args.size() > 8)
        serviceClient->insertInterceptorBeforeLast(std::make_shared<DieOnAnswer>(args[8].toInt()));
    auto remote = std::make_shared<AttendanceRemoteDatasourceImpl>(serviceClient);
    auto connectivity = std::make_shared<FakeConnectivity>();
    auto workOrders = std::make_shared<LoggedWorkOrders>(qEnvironmentVariable("VXGO_CRASH_SENT_LOG"));
    SyncEngine::Options options;
    options.owner = OutboxOwner{userId, kTenant};
    auto engine = SyncEngine::create(
        db, {std::make_shared<AttendanceOutboxReplayer>(db, remote), std::make_shared<WorkOrderOutboxReplayer>(db, workOrders)},
        connectivity, options);

    int code = 0;
    if (mode == QLatin1String("work")) {
        // Each action's check-in finds no connection and is queued, or goes
        // online first, as the pattern says.
        const QString pattern = qEnvironmentVariable("VXGO_CRASH_ONLINE");
        auto local = std::make_shared<AttendanceLocalDatasource>(db);
        AttendanceRepositoryImpl onlineRepository(local, remote);
        AttendanceRepositoryImpl offlineRepository(
            local, std::make_shared<AttendanceRemoteDatasourceImpl>(client(unreachable(), ca, store)));
        WorkOrderRepositoryImpl orders(std::make_shared<WorkOrderLocalDatasource>(db), workOrders, kTenant, userId);
        // The worker's orders stored here, as their list would have stored
        // them: a change goes out only for an order this device holds, under
        // the worker it is assigned to.
        if (vxgo::waitFor(orders.getMyOrders()).isFailure()) code = 7;
        engine->start();
        std::printf("READY\n");
        std::fflush(stdout);
        const int actions = args.value(7).toInt();
        for (int i = 0; i < actions && code == 0; ++i) {
            const bool online = i < pattern.size() && pattern.at(i) == QLatin1Char('1');
            AttendanceRepositoryImpl& repository = online ? onlineRepository : offlineRepository;
            code = act(repository, userId, online).code;
            if (code == 0) {
                const QString reason = QStringLiteral("r-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
                if (vxgo::waitFor(orders.reportBlockage(QStringLiteral("wo1"), reason)).isFailure()) code = 6;
                else say("WO", reason);
            }
            auto syncing = engine->trigger();  // "Sincronizar": not awaited
        }
        // Let the pass under way finish.
        while (engine->isRunning()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    } else {
        // First the worker comes back online and works on, as anyone would:
        // a stay the service holds open that this device never stored (its
        // answer lost to a kill) is learnt by the next check-in and checked
        // out. Until then it holds back the check-ins queued before it.
        AttendanceRepositoryImpl repository(std::make_shared<AttendanceLocalDatasource>(db), remote);
        for (int i = 0; i < 10 && code == 0; ++i) {
            const Acted done = act(repository, userId, true);
            code = done.code;
            if (code == 0 && done.what == Acted::checkedIn) {
                code = act(repository, userId, true).code;  // and out again
                break;
            }
        }
        // Flush until the outbox is empty or stops shrinking. A long soak
        // leaves thousands of entries, which take minutes to send, so the
        // count is also reported every few seconds: the caller waits as
        // long as it goes down.
        QTimer progress;
        QObject::connect(&progress, &QTimer::timeout, &progress, [&db] { reportPending(db); });
        progress.start(std::chrono::seconds(5));
        int left = -1, stalled = 0;
        while (left != 0 && stalled < 3) {
            const int now = vxgo::waitFor(engine->flush());
            stalled = (left >= 0 && now >= left) ? stalled + 1 : 0;
            left = now;
            std::printf("LEFT %d\n", left);
            std::fflush(stdout);
        }
        if (left != 0 && !lastFailure.isEmpty())
            std::fprintf(stderr, "last failed request:%s\n", lastFailure.constData());
    }
    vxgo::waitFor(engine->dispose());
    engine.reset();
    vxgo::waitFor(db.close());
    return code;
}
