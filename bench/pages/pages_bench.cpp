// The first open of each page, as a worker and then a supervisor go through
// them in a process that has opened none yet: the window signed in from a
// stored session against the reference service, every page reached with
// the key a person would press. For each page: the time from the key press
// to the first frame that shows the page, and the event loop's longest
// stall from the key press until the page has settled (its data read and
// drawn). Every run is a new process, so each figure includes what Qt
// Quick loads and compiles the first time; the medians and maxima over the
// runs are printed per page.
//
//   pages_bench [--runs N]        (default 5 runs of each journey)
//   pages_bench --day [--qr-minutes M]
//
// With --day, one run of each journey as a whole day instead: the worker's
// history holds 200 records and the worker checks in and out; the
// supervisor's QR host runs for M minutes (default 10). Printed: the peak
// and the resident memory at the end of each day, beside the minimal
// window's peak (bench/startup), and what the QR host's minutes added to
// the resident memory.
//
// Screens render offscreen with the software renderer unless QT_QPA_PLATFORM
// names a platform (xcb on a display: its own renderer, OpenGL on a desktop).

#include "app/app_root.h"
#include "app/database_schema.h"
#include "core/database/app_database.h"
#include "features/attendance/data/attendance_tables.h"
#include "core/async/wait_for.h"
#include "core/auth/biometric_prompt.h"
#include "core/auth/biometric_service.h"
#include "core/error/app_exception.h"
#include "core/location/position_source.h"
#include "core/network/interceptors.h"
#include "core/platform/in_memory_secure_store.h"
#include "core/platform/settings.h"
#include "core/tenant/brand_api.h"
#include "core/tenant/tenant_config_service.h"
#include "features/auth/data/auth_local_datasource.h"
#include "features/auth/data/auth_remote_datasource.h"
#include "features/auth/data/auth_repository_impl.h"
#include "support/reference_service.h"
#include "../support/stall_probe.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

#include <sys/resource.h>

using namespace vxgo;
using vxgo::bench::StallProbe;

namespace {

// "Puerta principal" of Bodega Central, where the QR host may run.
class AtThePoint : public PositionSource {
public:
    QCoro::Task<bool> isLocationServiceEnabled() override { co_return true; }
    QCoro::Task<LocationPermission> checkPermission() override { co_return LocationPermission::always; }
    QCoro::Task<LocationPermission> requestPermission() override { co_return LocationPermission::always; }
    QCoro::Task<GeoPosition> currentPosition() override { co_return GeoPosition{4.6003, -74.0803}; }
};

// The process's peak and present resident memory, in MiB.
std::pair<double, double> memoryMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    double peak = 0, resident = 0;
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n')) {
            const auto kib = [&] { return line.simplified().split(' ').value(1).toDouble() / 1024.0; };
            if (line.startsWith("VmHWM:")) peak = kib();
            if (line.startsWith("VmRSS:")) resident = kib();
        }
    return {peak, resident};
}

void printMemory(const char* label) {
    const auto [peak, resident] = memoryMiB();
    std::printf("memory\t%s\t%.1f\t%.1f\n", label, peak, resident);
    std::fflush(stdout);
}

bool spinUntil(const std::function<bool()>& done, int timeoutMs = 30'000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void spinFor(int ms) {
    spinUntil([] { return false; }, ms);
}

// The first visible item whose object name is `name` (or begins with it,
// for rows named after their key).
QQuickItem* findItem(QQuickItem* item, const QString& name, bool prefix = false) {
    if (!item || !item->isVisible()) return nullptr;
    if (prefix ? item->objectName().startsWith(name) : item->objectName() == name) return item;
    for (auto* child : item->childItems())
        if (auto* found = findItem(child, name, prefix)) return found;
    return nullptr;
}

// The window as a person at the keyboard drives it.
class Driver {
public:
    explicit Driver(QQuickWindow* w) : _w(w) {
        QObject::connect(w, &QQuickWindow::frameSwapped, [this] { ++_frames; });
    }

    QQuickItem* find(const char* name, bool prefix = false) const {
        QQuickItem* root = _w->contentItem();
        if (root->parentItem()) root = root->parentItem();
        return findItem(root, QString::fromLatin1(name), prefix);
    }
    bool waitFor(const char* name, int timeoutMs = 30'000) const {
        return spinUntil([&] { return find(name) != nullptr; }, timeoutMs);
    }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const {
        QKeyEvent down(QEvent::KeyPress, k, modifiers);
        QKeyEvent up(QEvent::KeyRelease, k, modifiers);
        QCoreApplication::sendEvent(_w, &down);
        QCoreApplication::sendEvent(_w, &up);
    }
    // Focus on the control, then the key straight to it.
    bool keyTo(const char* name, Qt::Key k = Qt::Key_Space, bool prefix = false) const {
        QQuickItem* item = find(name, prefix);
        if (!item || !item->isEnabled()) return false;
        item->forceActiveFocus(Qt::TabFocusReason);
        const QString text = k == Qt::Key_Space ? QStringLiteral(" ") : QString();
        QKeyEvent down(QEvent::KeyPress, k, Qt::NoModifier, text);
        QKeyEvent up(QEvent::KeyRelease, k, Qt::NoModifier, text);
        QCoreApplication::sendEvent(item, &down);
        QCoreApplication::sendEvent(item, &up);
        return true;
    }
    int frames() const { return _frames; }

private:
    QQuickWindow* _w;
    int _frames = 0;
};

struct Figure {
    double firstFrameMs = 0;
    double stallMs = 0;
};

// One page's first open: `press` at the probe's start, the page's first
// frame once the item named `page` shows, then `settled` (its content) and
// 300 ms more for what the content's arrival draws.
bool measure(Driver& d, const char* label, const std::function<bool()>& press, const char* page,
             const char* settled = nullptr) {
    StallProbe probe;
    QElapsedTimer clock;
    probe.start();
    clock.start();
    if (!press()) {
        std::fprintf(stderr, "pages_bench: could not press for %s\n", label);
        return false;
    }
    if (!d.waitFor(page)) {
        std::fprintf(stderr, "pages_bench: %s never showed\n", label);
        return false;
    }
    const int frames = d.frames();
    if (!spinUntil([&] { return d.frames() > frames; })) return false;
    const double firstFrame = clock.nsecsElapsed() / 1e6;
    if (settled && !d.waitFor(settled)) {
        std::fprintf(stderr, "pages_bench: %s never showed %s\n", label, settled);
        return false;
    }
    spinFor(300);
    std::printf("%s\t%.2f\t%.2f\n", label, firstFrame, probe.stopMs());
    std::fflush(stdout);
    return true;
}

// Back to the page named `page` with Escape, unmeasured, and let it settle.
bool back(Driver& d, const char* page) {
    d.key(Qt::Key_Escape);
    if (!d.waitFor(page)) {
        std::fprintf(stderr, "pages_bench: Escape did not lead back to %s\n", page);
        return false;
    }
    spinFor(300);
    return true;
}

QString storeSession(const Settings& settings, const std::shared_ptr<SecureStore>& store, const QString& user) {
    try {
        auto local = std::make_shared<AuthLocalDatasource>(store);
        vxgo::waitFor(local->clearSessionIfVersionChanged());
        auto brand = std::make_shared<BrandApi>(createPlainHttpClient(settings.caFile), settings.serviceUrl.toString());
        TenantConfigService tenant(store, brand);
        vxgo::waitFor(tenant.saveSlug(QStringLiteral("brisano")));
        const auto logo = vxgo::waitFor(tenant.refreshLogo(QStringLiteral("brisano")));
        if (logo.isFailure()) return QStringLiteral("tenant lookup: ") + logo.failure().message();
        auto remote = std::make_shared<AuthRemoteDatasource>(createHttpClient(settings, store));
        auto biometric = std::make_shared<BiometricService>(createPlatformBiometricPrompt());
        AuthRepositoryImpl repository(remote, local, biometric);
        const auto session = vxgo::waitFor(repository.login(user, QStringLiteral("demo1234")));
        if (session.isFailure()) return QStringLiteral("sign-in: ") + session.failure().message();
        return {};
    } catch (const AppException& e) {
        return e.message();
    }
}

struct Day {
    bool on = false;
    int qrMinutes = 10;
};

// 200 stays of the worker over the last week, kept on the device.
void seedHistory(const QString& dataDir) {
    QDir().mkpath(dataDir);
    AppDatabase db(openConnectionAt(QDir(dataDir).filePath(QString::fromLatin1(kDatabaseFileName)),
                                    appDatabaseSchema()));
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime weekStart = QDateTime(now.date().addDays(-6), QTime(0, 0));
    const qint64 span = weekStart.secsTo(now) - 4 * 3600;
    vxgo::waitFor(db.transaction([&](SqlConnection& c) {
        auto table = TableOps<AttendanceRecordsTable>{c};
        for (int i = 0; i < 200; ++i) {
            const QDateTime in = weekStart.addSecs(span * i / 200);
            AttendanceRecordsTableCompanion r;
            r.id = QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
            r.tenantId = QStringLiteral("1");
            r.siteId = i % 2 ? QStringLiteral("7") : QStringLiteral("12");
            r.userId = QStringLiteral("101");
            r.checkInAt = in;
            r.checkOutAt = std::optional<QDateTime>(in.addSecs(40 * 60 + i));
            r.method = i % 2 ? QStringLiteral("gps") : QStringLiteral("qr");
            r.isSynced = false;
            table.insert(r);
        }
    }));
    vxgo::waitFor(db.close());
}

bool worker(Driver& d, const Day& day) {
    if (!(measure(d, "attendance home", [&] { return d.keyTo("appCard_attendance"); }, "attendanceHomePage",
                  "refreshButton") &&
          measure(d, "site list", [&] { return d.keyTo("newCheckInButton"); }, "siteListPage", "siteCard") &&
          measure(d, "check-in page", [&] { return d.keyTo("siteCard", Qt::Key_Return); }, "checkInPage",
                  "pointSelector")))
        return false;
    if (day.on) {
        // At Bodega Central's first point: in, then out.
        if (!d.keyTo("pointSelector", Qt::Key_Down) || !d.keyTo("checkInButton") || !d.waitFor("checkOutButton"))
            return false;
        spinFor(500);
        if (!d.keyTo("checkOutButton") || !d.waitFor("checkInButton")) return false;
        spinFor(500);
    }
    if (!(measure(d, "scanner", [&] { return d.keyTo("qrCheckInButton"); }, "qrScannerPage") &&
          back(d, "checkInPage") && back(d, "siteListPage") && back(d, "attendanceHomePage") &&
          measure(d, "history range picker", [&] { return d.keyTo("filterButton"); }, "monthGrid")))
        return false;
    if (day.on) {
        d.key(Qt::Key_Escape);
        spinFor(500);
        printMemory("worker's day");
    }
    return true;
}

bool supervisor(Driver& d, const Day& day) {
    if (!(measure(d, "dashboard", [&] { return d.keyTo("appCard_attendance"); }, "supervisorDashboardPage",
                  "closeRecordButton") &&
          measure(d, "team", [&] { return d.keyTo("teamButton"); }, "teamPage", "activeSwitch") &&
          back(d, "supervisorDashboardPage") &&
          measure(d, "QR host setup", [&] { return d.keyTo("qrHostButton"); }, "qrHostSetupPage", "siteCombo")))
        return false;
    // The first site's first point, chosen with Down as a person would.
    if (!d.keyTo("siteCombo", Qt::Key_Down) || !d.waitFor("pointCombo") || !d.keyTo("pointCombo", Qt::Key_Down))
        return false;
    spinFor(300);
    if (!measure(d, "QR host", [&] { return d.keyTo("activateButton"); }, "qrHostPage", "qrCode")) return false;
    if (day.on) {
        printMemory("QR host started");
        for (int minute = 1; minute <= day.qrMinutes; ++minute) {
            spinFor(60'000);
            const auto [peak, resident] = memoryMiB();
            std::fprintf(stderr, "pages_bench: QR host, minute %d: %.1f MiB resident\n", minute, resident);
        }
        printMemory("QR host after its minutes");
    }
    d.keyTo("stopButton");
    if (!d.waitFor("qrHostSetupPage") || !back(d, "supervisorDashboardPage")) return false;
    if (day.on) printMemory("supervisor's day");
    return true;
}

int runJourney(const QString& journey, const QString& url, const QString& caFile, const Day& day) {
    QTemporaryDir data;
    Settings settings = Settings::load({QStringLiteral("pages_bench"), QStringLiteral("--service-url=") + url,
                                        QStringLiteral("--ca-file=") + caFile,
                                        QStringLiteral("--data-dir=") + data.filePath(QStringLiteral("db")),
                                        QStringLiteral("--config=") + data.filePath(QStringLiteral("vxgo.conf"))},
                                       QProcessEnvironment());
    auto store = std::make_shared<InMemorySecureStore>();
    const bool isWorker = journey == QLatin1String("worker");
    if (day.on && isWorker) seedHistory(data.filePath(QStringLiteral("db")));
    const QString problem = storeSession(settings, store, isWorker ? QStringLiteral("ana") : QStringLiteral("sofia"));
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "pages_bench: %s\n", problem.toUtf8().constData());
        return 1;
    }
    AppRoot root(settings, store);
    root.setSessionPositionSource(std::make_shared<AtThePoint>());
    if (!root.start()) return 1;
    root.window()->resize(1024, 720);
    // The window has the keyboard, as it has on a desktop once shown (a
    // virtual display has no window manager to give it).
    root.window()->requestActivate();
    Driver d(root.window());
    if (!d.waitFor("appLauncherPage")) {
        std::fprintf(stderr, "pages_bench: the launcher never showed\n");
        return 1;
    }
    spinFor(1000);  // the launcher drawn and the work deferred past it done
    return (isWorker ? worker(d, day) : supervisor(d, day)) ? 0 : 1;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char* argv[]) {
    // Headless by default; on a display the renderer is the platform's own.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
    }
    QStringList args;
    for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);

    Day day;
    day.on = args.contains(QStringLiteral("--day"));
    if (const qsizetype at = args.indexOf(QStringLiteral("--qr-minutes")); at > 0 && at + 1 < args.size())
        day.qrMinutes = std::max(0, args[at + 1].toInt());

    if (args.size() >= 5 && args[1] == QLatin1String("--journey")) {
        QGuiApplication app(argc, argv);
        QGuiApplication::setApplicationName(QStringLiteral("Vorlantix GO"));
        QGuiApplication::setOrganizationName(QStringLiteral("Vorlantix"));
        return runJourney(args[2], args[3], args[4], day);
    }

    QCoreApplication app(argc, argv);
    int runs = day.on ? 1 : 5;
    if (const qsizetype at = args.indexOf(QStringLiteral("--runs")); at > 0 && at + 1 < args.size())
        runs = std::max(1, args[at + 1].toInt());

    // The yardstick's peak, first: no other child has been reaped yet, so
    // the children's peak is its own.
    double minimalPeak = 0;
    if (day.on) {
        QProcess minimal;
        minimal.start(QStringLiteral(VXGO_BENCH_MINIMAL), {});
        if (minimal.waitForFinished(60'000) && minimal.exitCode() == 0) {
            rusage children{};
            getrusage(RUSAGE_CHILDREN, &children);
            minimalPeak = double(children.ru_maxrss) / 1024.0;
        }
    }
    test::ReferenceService service(QStringLiteral(VXGO_BENCH_SERVICE));
    if (!service.started()) {
        std::fprintf(stderr, "pages_bench: the reference service did not start: %s\n",
                     service.errors().toUtf8().constData());
        return 1;
    }

    std::vector<std::string> order;
    std::map<std::string, std::pair<std::vector<double>, std::vector<double>>> figures;
    std::vector<std::pair<std::string, std::pair<double, double>>> memory;
    for (int run = 0; run < runs; ++run) {
        for (const char* journey : {"worker", "supervisor"}) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            QStringList childArgs{QStringLiteral("--journey"), QString::fromLatin1(journey), service.url(),
                                  service.caFile()};
            if (day.on)
                childArgs << QStringLiteral("--day") << QStringLiteral("--qr-minutes") << QString::number(day.qrMinutes);
            child.start(QCoreApplication::applicationFilePath(), childArgs);
            if (!child.waitForFinished(180'000 + day.qrMinutes * 60'000) || child.exitStatus() != QProcess::NormalExit ||
                child.exitCode() != 0) {
                std::fprintf(stderr, "pages_bench: the %s journey failed (run %d)\n", journey, run + 1);
                return 1;
            }
            for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
                const QList<QByteArray> fields = line.split('\t');
                if (fields.size() == 4 && fields[0] == "memory") {
                    memory.push_back({fields[1].toStdString(), {fields[2].toDouble(), fields[3].toDouble()}});
                    continue;
                }
                if (fields.size() != 3) continue;
                const std::string page = fields[0].toStdString();
                if (!figures.count(page)) order.push_back(page);
                figures[page].first.push_back(fields[1].toDouble());
                figures[page].second.push_back(fields[2].toDouble());
            }
        }
    }

    std::printf("first open of each page, %d runs (a new process each), median / max in ms\n", runs);
    std::printf("  %-22s %20s %22s\n", "page", "key to first frame", "longest stall");
    for (const auto& page : order) {
        const auto& [frame, stall] = figures[page];
        std::printf("  %-22s %9.1f / %7.1f %11.1f / %7.1f%s\n", page.c_str(), median(frame),
                    *std::max_element(frame.begin(), frame.end()), median(stall),
                    *std::max_element(stall.begin(), stall.end()), median(stall) > 100 ? "  (over 100 ms)" : "");
    }
    if (day.on) {
        std::printf("\nmemory, MiB (peak / resident); the minimal window's peak at its first frame: %.1f\n",
                    minimalPeak);
        for (const auto& [label, figure] : memory)
            std::printf("  %-26s %7.1f / %7.1f   peak %.2fx the minimal window's\n", label.c_str(), figure.first,
                        figure.second, minimalPeak > 0 ? figure.first / minimalPeak : 0.0);
    }
    return 0;
}
