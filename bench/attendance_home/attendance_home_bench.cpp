// The worker's attendance home on screen with 200 records of the week: the
// event loop's longest stall (gap between two 1 ms ticks) while the page
// opens, reads the history, groups it by day and draws the list, and again
// over repeated reloads (the refresh button). Records come from the device's
// store with a service that cannot be reached, the path a worker offline
// sees; the grouping, the rows and the delegates are the real ones. A last
// series reloads after each of a few new check-ins: one new row among 200
// that stay.
//
//   QT_QPA_PLATFORM=offscreen attendance_home_bench [reloads=30]

#include "app/database_schema.h"
#include "core/async/wait_for.h"
#include "core/database/app_database.h"
#include "core/error/app_exception.h"
#include "core/platform/clock.h"
#include "features/attendance/data/attendance_local_datasource.h"
#include "features/attendance/data/attendance_remote_datasource.h"
#include "features/attendance/data/attendance_repository_impl.h"
#include "features/attendance/domain/attendance_use_cases.h"
#include "features/attendance/presentation/attendance_bloc.h"
#include "features/attendance/presentation/ui/attendance_home_view_model.h"
#include "features/attendance/presentation/ui/attendance_screens.h"
#include "../support/stall_probe.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace vxgo;
using vxgo::bench::StallProbe;

namespace {

constexpr int kRecords = 200;
const QString kUser = QStringLiteral("42");

class OfflineRemote : public AttendanceRemoteDatasource {
public:
    // These throw straight from the call, without a task being created, because the bodies are
    // plain functions and not coroutines.
    QCoro::Task<QString> checkIn(Json) override { throw NetworkException(); }
    QCoro::Task<FaceCheckInResult> checkInWithFace(Json) override { throw NetworkException(); }
    QCoro::Task<> checkOut(QDateTime, QString) override { throw NetworkException(); }
    QCoro::Task<std::vector<Json>> getMyRecords(QDateTime, QDateTime, int) override { throw NetworkException(); }
};

// 200 stays spread over the seven days the home opens with, newest now.
void fill(AppDatabase& db) {
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime weekStart = QDateTime(now.date().addDays(-6), QTime(0, 0));
    // Leaving out the last hour keeps every stay in the past, since the longest lasts 2,599
    // seconds. At 15:00 the span is 6 * 86,400 + 54,000 - 3,600 = 568,800 seconds, which puts
    // check-ins 2,844 seconds apart.
    const qint64 span = weekStart.secsTo(now) - 3600;
    vxgo::waitFor(db.transaction([&](SqlConnection& c) {
        auto table = TableOps<AttendanceRecordsTable>{c};
        for (int i = 0; i < kRecords; ++i) {
            // Multiplying before dividing keeps the remainder that a whole-number step would lose
            // at each record.
            const QDateTime in = weekStart.addSecs(span * i / kRecords);
            AttendanceRecordsTableCompanion r;
            r.id = QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
            r.tenantId = QStringLiteral("1");
            r.siteId = QString::number(7 + i % 4);
            r.userId = kUser;
            r.checkInAt = in;
            r.checkOutAt = std::optional<QDateTime>(in.addSecs(40 * 60 + i));
            r.method = i % 2 ? QStringLiteral("gps") : QStringLiteral("qr");
            // A missing remote id goes together with isSynced being false, for records 0, 5, 10
            // and so on: 40 of the 200 are still waiting to be sent.
            r.remoteId = i % 5 ? std::optional<QString>(QString::number(i)) : std::nullopt;
            r.isSynced = i % 5 != 0;
            table.insert(r);
        }
    }));
}

// Runs the event loop until `done` holds, for at most 30 s.
bool spinUntil(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    // The condition is tested before any event is handled, so one that already holds returns at
    // once. The time limit is checked between turns and does not interrupt a handler that is
    // running.
    while (!done()) {
        if (t.elapsed() > 30'000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Keeps handling events for the whole time instead of sleeping, so that timers fire and frames are
// drawn while the probe is still measuring.
void spinFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Sorts its own copy, which leaves the caller's series in order. For an even count it takes the
// upper of the two middle values, index 15 of 30. The vector must not be empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char* argv[]) {
    // The platform is read when QGuiApplication is constructed, so the default has to be in the
    // environment before that. A value already set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The style must be chosen before any QML that imports Qt Quick Controls is loaded.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    // At least one reload is run, which also keeps both stall series non-empty for the median and
    // max_element at the end.
    const int reloads = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;

    QTemporaryDir dir;
    auto db = std::make_unique<AppDatabase>(
        openConnectionAt(dir.filePath(QStringLiteral("vx_go.sqlite")), appDatabaseSchema()));
    fill(*db);

    auto repository = std::make_shared<AttendanceRepositoryImpl>(std::make_shared<AttendanceLocalDatasource>(*db),
                                                                 std::make_shared<OfflineRemote>());
    auto screens = std::make_shared<AttendanceScreens>();
    screens->userId = kUser;
    screens->tenantId = QStringLiteral("1");
    screens->displayName = QStringLiteral("Ana Torres");
    screens->can = [](const QString&) { return false; };
    screens->historyBloc =
        AttendanceHistoryBloc::create<AttendanceHistoryBloc>(std::make_shared<AttendanceUseCases>(repository));
    screens->clock = std::make_shared<SystemClock>();

    // Counts arrivals of the loaded state. Later waits compare it with a value noted before the
    // reload, since the state alone cannot tell a new load from the previous one. It is connected
    // before the view model exists, so the first load is not missed.
    int loads = 0;
    QObject::connect(screens->historyBloc.get(), &BlocBase::stateChanged, [&] {
        if (std::holds_alternative<AttendanceHistoryLoaded>(screens->historyBloc->state())) ++loads;
    });

    StallProbe probe;
    QElapsedTimer openClock;
    // Starting before the view model and the engine are created puts their construction and the
    // compilation of the QML inside the measured stall.
    probe.start();
    openClock.start();
    // Owned by main and deleted by hand at the end, after the engine whose page refers to it.
    auto* viewModel = new AttendanceHomeViewModel(screens);
    auto engine = std::make_unique<QQmlApplicationEngine>();
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Has to come before loadData: viewModel is a required property of the window, which cannot be
    // created without it.
    engine->setInitialProperties({{"viewModel", QVariant::fromValue<QObject*>(viewModel)}});
    engine->loadData(R"(
import QtQuick
import QtQuick.Controls
import Vxgo.Attendance
ApplicationWindow {
    id: win
    required property QtObject viewModel
    width: 420; height: 760; visible: true
    StackView { anchors.fill: parent; Component.onCompleted: push(Qt.createComponent("qrc:/qt/qml/Vxgo/Attendance/presentation/qml/AttendanceHomePage.qml").createObject(this, {viewModel: win.viewModel})) }
}
)");
    // A load that fails creates no root object, so an empty list means the QML did not compile or
    // the window could not be built.
    if (engine->rootObjects().isEmpty()) return 1;
    // Both parts are needed: the bloc has loaded, and the view model has settled on showing the
    // list rather than another body.
    if (!spinUntil([&] { return loads >= 1 && viewModel->body() == AttendanceHomeViewModel::Body::List; })) {
        std::fprintf(stderr, "the home never showed the list (body %d)\n", static_cast<int>(viewModel->body()));
        return 1;
    }
    // Read before the extra 200 ms, so that settling time is not part of the opening figure, while
    // the probe goes on through it.
    const double openMs = openClock.nsecsElapsed() / 1e6;
    spinFor(200);  // the frames after the list arrives
    const double openStall = probe.stopMs();
    const int rows = int(viewModel->rows().size());

    std::vector<double> reloadMs, reloadStalls;
    for (int i = 0; i < reloads; ++i) {
        // Noted before the reload is asked for, so a load that finished inside the call would
        // still be counted.
        const int before = loads;
        probe.start();
        QElapsedTimer t;
        t.start();
        viewModel->reload();
        if (!spinUntil([&] { return loads > before; })) return 1;
        // The time ends when the loaded state arrives. Drawing the frames that follow is covered
        // by the stall probe during the next 50 ms.
        reloadMs.push_back(t.nsecsElapsed() / 1e6);
        spinFor(50);
        reloadStalls.push_back(probe.stopMs());
    }

    // A new check-in, then the refresh: one row more, the others unchanged.
    std::vector<double> newRecordStalls;
    const QDateTime now = QDateTime::currentDateTime();
    // At most ten rounds, so the list grows from 200 records to no more than 210 and stays
    // comparable with the plain reloads.
    for (int i = 0; i < std::min(reloads, 10); ++i) {
        // The insert is finished before the probe starts, so the stall recorded is that of the
        // reload and not of the write.
        vxgo::waitFor(db->transaction([&](SqlConnection& c) {
            AttendanceRecordsTableCompanion r;
            // The leading 1 keeps these ids apart from the seeded ones, which start with 0 and use
            // the same numbering.
            r.id = QStringLiteral("10000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
            r.tenantId = QStringLiteral("1");
            r.siteId = QStringLiteral("7");
            r.userId = kUser;
            // Offsets run from 30 to 21 seconds before now, so each new record is later than the
            // one before and than all the seeded ones, yet not in the future.
            r.checkInAt = now.addSecs(-30 + i);
            r.method = QStringLiteral("gps");
            r.isSynced = false;
            TableOps<AttendanceRecordsTable>{c}.insert(r);
        }));
        const int before = loads;
        probe.start();
        viewModel->reload();
        if (!spinUntil([&] { return loads > before; })) return 1;
        spinFor(50);
        newRecordStalls.push_back(probe.stopMs());
    }

    std::printf("attendance home, %d records over the week (%d list rows with day headers)\n", kRecords, rows);
    std::printf("  open to list shown                   : %8.1f ms\n", openMs);
    std::printf("  longest event-loop stall while opening: %6.2f ms (target < 16 ms; includes QML compilation)\n",
                openStall);
    std::printf("  reload to list, median of %d         : %8.2f ms\n", reloads, median(reloadMs));
    std::printf("  longest stall per reload, median / max: %6.2f / %.2f ms (target < 16 ms)\n", median(reloadStalls),
                *std::max_element(reloadStalls.begin(), reloadStalls.end()));
    std::printf("  after a new check-in, median / max   : %6.2f / %.2f ms (target < 16 ms)\n", median(newRecordStalls),
                *std::max_element(newRecordStalls.begin(), newRecordStalls.end()));

    // The order matters: the engine goes first because its page is bound to the view model, then
    // the view model, then the bloc, and the database last, while the temporary directory still
    // exists.
    engine.reset();
    delete viewModel;
    screens->historyBloc->close();
    vxgo::waitFor(db->close());
    return 0;
}
