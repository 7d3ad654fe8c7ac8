// The worker's attendance pages rendered offscreen with real QML over the
// real state machines and in-memory repositories: each state of each page,
// what a screen reader finds there, and pictures of them when
// VXGO_SCREENSHOTS names a folder.

#include "app/components/navigator.h"
#include "screens_fakes.h"

#include "features/attendance/presentation/ui/attendance_home_view_model.h"
#include "features/attendance/presentation/ui/check_in_view_model.h"
#include "features/attendance/scanner/qr_scanner_view_model.h"
#include "features/attendance/presentation/ui/site_list_view_model.h"
#include "support/accessibility_check.h"
#include "support/plain_text_check.h"

#include <QCameraDevice>
#include <QMediaDevices>
#include <QPainter>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QVideoSink>

#include <gtest/gtest.h>

using namespace vxgo;
using namespace vxgo::test;

namespace {

// Each test fills the in-memory repositories of a World, builds a view model over its screens and
// shows that view model's page in a window of its own. It then looks items up by object name, acts
// on them and waits for the page or the repositories to follow. Repository data and errors are set
// before the load that should meet them. Record times are built from this fixed day, so totals,
// labels and calendar steps can be written out as literals.
const QDate kToday(2025, 3, 13);

QDateTime at(QDate day, int h, int m = 0) { return QDateTime(day, QTime(h, m)); }

// Searches the visual tree depth first and returns the first match. A hidden item is skipped with
// everything below it, so nullptr means absent or not visible, and the tests use it for both.
QObject* findItem(QQuickItem* item, const QString& name) {
    if (!item || !item->isVisible()) return nullptr;
    if (item->objectName() == name) return item;
    for (auto* child : item->childItems())
        if (auto* found = findItem(child, name)) return found;
    return nullptr;
}

// A geofence check that answers nothing once its gate is started.
GeofenceCheck pending(std::shared_ptr<Gate> gate) {
    return [gate](QString, double, double) -> QCoro::Task<std::optional<GeofenceStatus>> {
        // The coroutine is an inner lambda without captures that takes the gate as a parameter.
        // Parameters are copied into the coroutine's frame, whereas captures live in the lambda
        // object, which may be gone by the time the gate opens and the coroutine resumes.
        return [](std::shared_ptr<Gate> g) -> QCoro::Task<std::optional<GeofenceStatus>> {
            auto waiting = passGate(g.get());
            co_await waiting;
            co_return std::nullopt;
        }(gate);
    };
}

// A check that gives its status without waiting at a gate. As in pending(), the status is passed
// as a parameter so that the coroutine holds its own copy.
GeofenceCheck answering(std::optional<GeofenceStatus> status) {
    return [status](QString, double, double) -> QCoro::Task<std::optional<GeofenceStatus>> {
        return [](std::optional<GeofenceStatus> s) -> QCoro::Task<std::optional<GeofenceStatus>> { co_return s; }(status);
    };
}

struct Pages : ::testing::Test {
    World w;
    // Owns the view models handed to keep() until TearDown. A test that shows several pages in
    // turn keeps the earlier view models alive while their windows are replaced.
    std::vector<std::unique_ptr<QObject>> viewModels;
    std::unique_ptr<QQmlApplicationEngine> engine;

    static void SetUpTestSuite() { QQuickStyle::setStyle(QStringLiteral("Material")); }

    template <class T>
    T* keep(T* vm) {
        viewModels.emplace_back(vm);
        return vm;
    }

    // Replaces the engine, and with it the window shown before, so item pointers found in an
    // earlier window must not be used after this call. Returns nullptr when the QML gives no
    // window, which is why tests check the result before calling find() or window().
    QQuickWindow* show(QObject* viewModel, int width = 420) {
        engine = std::make_unique<QQmlApplicationEngine>();
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The page of the view model's type, or the file a view model of the
        // scanner's library names, as the window finds them.
        engine->setInitialProperties({{"viewModel", QVariant::fromValue(viewModel)},
                                      {"pageFile", Navigator().pageFile(viewModel)},
                                      {"width", width}});
        // A page file, when the navigator names one, is created directly; with an empty name
        // AttendancePages chooses the component for the view model. Either way the page gets the
        // view model as an initial property, so its bindings have it from the start.
        engine->loadData(R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vxgo.Attendance
ApplicationWindow {
    id: win
    // The pages take their font from the window, as in the program.
    font.family: "Inter"
    Material.theme: Material.Light
    Material.primary: "#FC5E2E"
    Material.accent: "#FC5E2E"
    Material.background: "#FFFFFF"
    Material.foreground: "#0A0A0A"
    required property QtObject viewModel
    required property string pageFile
    height: 760
    AttendancePages { id: pages }
    visible: true
    StackView { id: stack; objectName: "stack"; anchors.fill: parent }
    Component.onCompleted: {
        const page = win.pageFile.length > 0 ? Qt.createComponent(win.pageFile) : pages.component(win.viewModel)
        stack.push(page.createObject(stack, {viewModel: win.viewModel}))
    }
}
)");
        if (engine->rootObjects().isEmpty()) return nullptr;
        return qobject_cast<QQuickWindow*>(engine->rootObjects().first());
    }
    // Needs a successful show() first: there is no check for a missing engine or an empty list of
    // root objects.
    QQuickWindow* window() const { return qobject_cast<QQuickWindow*>(engine->rootObjects().first()); }
    QObject* find(const char* name) const {
        // Starts from the content item's parent when there is one, so that items lying beside the
        // content are searched too.
        auto* w = window();
        return findItem(w->contentItem()->parentItem() ? w->contentItem()->parentItem() : w->contentItem(),
                        QString::fromLatin1(name));
    }
    bool waitFor(const char* name) const {
        return waitUntil([&] { return find(name) != nullptr; });
    }
    // Gives an empty string when the item is missing or hidden, so it can be polled in waitUntil
    // before the item exists.
    QString text(const char* name) const {
        auto* o = find(name);
        return o ? o->property("text").toString() : QString();
    }
    // Invokes the item's clicked signal by name instead of sending a mouse event, so the item's
    // position and whatever covers it play no part. A missing item fails the test, but the
    // assertion returns from this helper only and the caller goes on.
    void click(const char* name) const {
        auto* o = find(name);
        ASSERT_NE(o, nullptr) << name;
        QMetaObject::invokeMethod(o, "clicked");
    }
    // What a screen reader finds: every control named, every text given.
    void expectReadable(const QStringList& texts) const {
        // The condition never holds, so the wait lasts its full 150 ms.
        waitUntil([] { return false; }, std::chrono::milliseconds(150));  // let the layout settle
        const QStringList problems = accessibilityProblems(window());
        EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
        const QStringList found = accessibleTexts(window());
        // The match is on a whole text, not a part of one: a name and address read out together
        // must be listed as the one joined string.
        for (const auto& t : texts) EXPECT_TRUE(found.contains(t)) << t.toStdString() << " not read out";
    }
    // Does nothing unless the variable names a folder. The 400 ms wait gives running transitions
    // time to finish before the window is grabbed.
    void snapshot(const QString& name) const {
        const QString dir = qEnvironmentVariable("VXGO_SCREENSHOTS");
        if (dir.isEmpty()) return;
        waitUntil([] { return false; }, std::chrono::milliseconds(400));
        window()->grabWindow().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    void TearDown() override {
        // The engine goes first, because its pages are bound to the view models, which would
        // otherwise be deleted under live QML.
        engine.reset();
        viewModels.clear();
    }

    // Four records over three days: two today, one yesterday and one three days ago. Today's total
    // comes from the closed record alone, 8:00 to 12:30, which is 4h 30m; the open one from 14:00
    // has no end to count. Between them they cover the unsynced, QR, face-verified and voided
    // variants.
    void history() {
        auto morning = record(QStringLiteral("a"), at(kToday, 8), at(kToday, 12, 30), QStringLiteral("1"));
        auto open = record(QStringLiteral("b"), at(kToday, 14), std::nullopt, QStringLiteral("1"));
        open.isSynced = false;
        open.method = CheckInMethod::qr;
        auto yesterday = record(QStringLiteral("c"), at(kToday.addDays(-1), 9), at(kToday.addDays(-1), 17, 45),
                                QStringLiteral("2"));
        yesterday.faceVerified = true;
        auto voided = record(QStringLiteral("d"), at(kToday.addDays(-3), 9), at(kToday.addDays(-3), 10));
        voided.status = QStringLiteral("voided");
        w.attendance->history = {open, morning, yesterday, voided};
        w.sites->cached = {site(QStringLiteral("1"), QStringLiteral("Planta Norte"), QStringLiteral("Av. Industrial 120")),
                           site(QStringLiteral("2"), QStringLiteral("Almacén Central"), std::nullopt, false)};
        // Both lists are the same, so a refresh leaves the site names on the page as they were.
        w.sites->fresh = w.sites->cached;
        // The load is only started here. A test that needs the sites in place before it opens a
        // page waits for SiteLoaded itself.
        w.screens->siteBloc->add(SiteLoadRequested{});
    }
};

}  // namespace

TEST_F(Pages, HomeWithRecordsAtPhoneAndDesktopWidths) {
    history();
    // With this right the page is expected to offer the team button checked below.
    w.rights = {QStringLiteral("user.manage")};
    auto* vm = keep(new AttendanceHomeViewModel(w.screens));
    ASSERT_NE(show(vm, 360), nullptr);
    ASSERT_TRUE(waitFor("historyList"));
    ASSERT_TRUE(waitUntil([&] { return find("dayTotal") != nullptr; }));
    EXPECT_EQ(text("rangeLabel"), QStringLiteral("Última semana"));
    EXPECT_NE(find("teamButton"), nullptr);
    // The default range is showing, so there is nothing to reset; the button is expected once
    // another range has been applied.
    EXPECT_EQ(find("resetRangeButton"), nullptr);
    expectReadable({QStringLiteral("Attendance"), QStringLiteral("Ana Torres"), QStringLiteral("Última semana"),
                    QStringLiteral("Hoy"), QStringLiteral("Total 4h 30m"), QStringLiteral("· en curso"),
                    QStringLiteral("Planta Norte"), QStringLiteral("Sincronizar"), QStringLiteral("Sincronizado"),
                    QStringLiteral("Anulado"), QStringLiteral("Marcar asistencia"), QStringLiteral("Cerrar sesión"),
                    QStringLiteral("Equipo"), QStringLiteral("Filtrar"), QStringLiteral("Actualizar")});
    snapshot(QStringLiteral("home-360"));
    // The same window is widened, so this also exercises a live page changing its layout, not just
    // one created wide.
    window()->setWidth(1024);
    snapshot(QStringLiteral("home-1024"));

    // Synchronise from a record's badge.
    click("syncButton");
    // Read straight after the click, without waiting: the notice has to be out before the
    // synchronisation is counted.
    EXPECT_EQ(w.messages.shown.front().text, QStringLiteral("Sincronizando..."));
    ASSERT_TRUE(waitUntil([&] { return w.syncs == 1; }));
}


// A reload that brings the same records keeps every row's delegate; one
// that brings a new record adds its row (and its day's changed total)
// without rebuilding the rows that stay.
TEST_F(Pages, AReloadKeepsTheDelegatesOfTheRowsThatStay) {
    history();
    auto* vm = keep(new AttendanceHomeViewModel(w.screens));
    ASSERT_NE(show(vm, 1024), nullptr);
    ASSERT_TRUE(waitUntil([&] { return find("dayTotal") != nullptr; }));
    auto* list = qobject_cast<QQuickItem*>(find("historyList"));
    ASSERT_NE(list, nullptr);
    const auto delegates = [&] {
        QList<QPointer<QQuickItem>> items;
        // The view's content item may hold other children than rows; only items with a `kind`
        // property count as delegates. They are kept as QPointer, so one that is destroyed later
        // reads as null instead of dangling.
        for (auto* item : list->property("contentItem").value<QQuickItem*>()->childItems())
            if (item->property("kind").isValid()) items.append(item);
        return items;
    };
    // Waits for both conditions because neither is enough alone: the body is already List before
    // the reload, and the request is counted before its answer is necessarily shown.
    const auto reloaded = [&] {
        const auto before = w.attendance->historyRequests.size();
        vm->reload();
        return waitUntil([&] {
            return w.attendance->historyRequests.size() == before + 1 &&
                   vm->body() == AttendanceHomeViewModel::Body::List;
        });
    };
    const auto first = delegates();
    ASSERT_EQ(first.size(), 7);  // three days, four records

    ASSERT_TRUE(reloaded());
    // Compares object identity and order, not contents: a rebuilt row would fail here even if it
    // looked the same.
    EXPECT_EQ(delegates(), first);

    // Today already has its heading, so this record adds one row, from 7 to 8, and one hour to the
    // day.
    auto later = record(QStringLiteral("e"), at(kToday, 15), at(kToday, 16), QStringLiteral("1"));
    w.attendance->history.prepend(later);
    ASSERT_TRUE(reloaded());
    ASSERT_TRUE(waitUntil([&] { return delegates().size() == 8; }));  // the view lays the new row out
    const auto after = delegates();
    for (const auto& item : first) {
        EXPECT_FALSE(item.isNull()) << "a delegate of a row that stayed was destroyed";
        EXPECT_TRUE(after.contains(item));
    }
    // 4h 30m and the new hour make 5h 30m. Today's heading is one of the delegates that had to
    // stay, so its text must have been updated in place.
    EXPECT_EQ(text("dayTotal"), QStringLiteral("Total 5h 30m"));
}

TEST_F(Pages, HomeEmptyErrorAndTheRangePicker) {
    auto* vm = keep(new AttendanceHomeViewModel(w.screens));
    ASSERT_NE(show(vm), nullptr);
    ASSERT_TRUE(waitFor("emptyMessage"));
    EXPECT_EQ(text("emptyMessage"), QStringLiteral("No hay registros en este rango"));
    EXPECT_EQ(find("backButton") != nullptr, true);
    expectReadable({QStringLiteral("No hay registros en este rango"), QStringLiteral("Volver")});
    snapshot(QStringLiteral("home-empty"));
    {
        // Pulled down, the empty range reloads, as a list would.
        const auto before = w.attendance->historyRequests.size();
        auto* empty = qobject_cast<QQuickItem*>(find("emptyHistory"));
        ASSERT_NE(empty, nullptr);
        // Mouse events take window coordinates, hence the mapping. The drag starts 40 pixels below
        // the top of the empty area, at its middle.
        const QPoint from = empty->mapToScene(QPointF(empty->width() / 2, 40)).toPoint();
        QTest::mousePress(window(), Qt::LeftButton, Qt::NoModifier, from);
        // Twenty moves of 10 pixels, 5 ms apart, make a gradual drag of 200 pixels; a press and
        // release with nothing between them would be a click, not a pull.
        for (int dy = 10; dy <= 200; dy += 10) QTest::mouseMove(window(), from + QPoint(0, dy), 5);
        QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, from + QPoint(0, 200), 5);
        // Exactly one more request: a single pull must not load twice.
        ASSERT_TRUE(waitUntil([&] { return w.attendance->historyRequests.size() == before + 1; }));
    }

    w.attendance->historyError = QStringLiteral("No se pudo conectar con el servidor");
    vm->reload();
    ASSERT_TRUE(waitFor("retryButton"));
    expectReadable({QStringLiteral("No se pudo conectar con el servidor"), QStringLiteral("Reintentar")});
    snapshot(QStringLiteral("home-error"));
    // Cleared before the retry, so that the next load can succeed.
    w.attendance->historyError.reset();
    const auto before = w.attendance->historyRequests.size();
    click("retryButton");
    // Checked without waiting, so the request has to be made within the click itself.
    EXPECT_EQ(w.attendance->historyRequests.size(), before + 1);
    // F5 reloads, as pulling the list down does.
    QTest::keyClick(window(), Qt::Key_F5);
    EXPECT_EQ(w.attendance->historyRequests.size(), before + 2);

    // The picker: two days by keyboard, then applied.
    click("filterButton");
    ASSERT_TRUE(waitFor("monthGrid"));
    EXPECT_EQ(text("monthTitle"), QStringLiteral("Marzo 2025"));
    auto* grid = qobject_cast<QQuickItem*>(find("monthGrid"));
    // Keys go to the item with focus, so the first one would miss the grid if it were sent before
    // the grid has it.
    ASSERT_TRUE(waitUntil([&] { return grid->hasActiveFocus(); }));
    auto key = [&](int k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QCoreApplication::sendEvent(window(), &press);
        QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier);
        QCoreApplication::sendEvent(window(), &release);
    };
    // Each Up goes back a week from 13 March: first to 6 March, then to 27 February, which also
    // turns the month shown.
    key(Qt::Key_Up);
    key(Qt::Key_Up);  // 27 Feb
    EXPECT_EQ(text("monthTitle"), QStringLiteral("Febrero 2025"));
    // Space takes 27 February as one end of the range; Down moves seven days on, and Return takes
    // 6 March as the other end.
    key(Qt::Key_Space);
    key(Qt::Key_Down);  // 6 Mar
    key(Qt::Key_Return);
    EXPECT_EQ(text("rangeSelection"), QStringLiteral("27 feb – 6 mar"));
    expectReadable({QStringLiteral("27 feb – 6 mar"), QStringLiteral("Aplicar"), QStringLiteral("Cancelar"),
                    QStringLiteral("Mes anterior"), QStringLiteral("Mes siguiente")});
    snapshot(QStringLiteral("home-range-picker"));
    click("rangeApplyButton");
    ASSERT_TRUE(waitUntil([&] { return text("rangeLabel") == QStringLiteral("27 feb – 6 mar"); }));
    // The range sent to the repository begins at midnight, so the first chosen day is included
    // from its start.
    EXPECT_EQ(w.attendance->historyRequests.back().first, QDateTime(QDate(2025, 2, 27), QTime(0, 0)));
    ASSERT_TRUE(waitFor("resetRangeButton"));
    expectReadable({QStringLiteral("Última semana")});  // the close button's name
    click("resetRangeButton");
    EXPECT_EQ(text("rangeLabel"), QStringLiteral("Última semana"));
}

TEST_F(Pages, SiteListLoadedEmptyAndError) {
    history();
    // The sites are loaded before the page opens, so it starts from a filled list.
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<SiteLoaded>(w.screens->siteBloc->state()); }));
    auto* vm = keep(new SiteListViewModel(w.screens));
    ASSERT_NE(show(vm, 360), nullptr);
    ASSERT_TRUE(waitFor("siteList"));
    ASSERT_TRUE(waitFor("siteCard"));
    // A site with an address is read out as one text, name and address joined by a comma; the one
    // without gives its name alone.
    expectReadable({QStringLiteral("Nuevo check-in"), QStringLiteral("Actualizar"), QStringLiteral("Volver"),
                    QStringLiteral("Planta Norte, Av. Industrial 120"), QStringLiteral("Almacén Central")});
    snapshot(QStringLiteral("sites-360"));

    // The list is already on screen when this refresh fails, so the error has to take its place.
    w.sites->refreshError = QStringLiteral("Sin conexión a internet");
    click("refreshButton");
    ASSERT_TRUE(waitFor("retryButton"));
    expectReadable({QStringLiteral("Sin conexión a internet"), QStringLiteral("Reintentar")});
    snapshot(QStringLiteral("sites-error"));

    w.sites->refreshError.reset();
    // Only the refreshed list is emptied here, so the empty message must come from the refresh's
    // answer.
    w.sites->fresh.clear();
    vm->refresh();
    ASSERT_TRUE(waitFor("emptyMessage"));
    expectReadable({QStringLiteral("No hay sitios asignados")});
    snapshot(QStringLiteral("sites-empty"));
}

TEST_F(Pages, CheckInWhileTheBannerLoadsThenInsideOutsideAndOnSite) {
    w.sites->points = {{QStringLiteral("10"), QStringLiteral("7"), QStringLiteral("1"), QStringLiteral("Puerta principal")}};
    const Site planta = site(QStringLiteral("1"), QStringLiteral("Planta Norte"));
    auto gate = std::make_shared<Gate>();
    // The gate is still closed, so the page stays in its checking state while the texts are read.
    // The rest of the page, the check-in button and the point selector, must be usable to look at
    // without the banner's answer.
    auto* loading = keep(new CheckInViewModel(w.screens, planta, pending(gate)));
    ASSERT_NE(show(loading, 360), nullptr);
    ASSERT_TRUE(waitFor("checkInButton"));
    ASSERT_TRUE(waitFor("pointSelector"));
    expectReadable({QStringLiteral("Planta Norte"), QStringLiteral("Sin check-in"),
                    QStringLiteral("Verificando tu ubicación…"), QStringLiteral("Punto de control"),
                    QStringLiteral("CHECK-IN"), QStringLiteral("Check-in con QR")});
    snapshot(QStringLiteral("check-in-banner-loading"));
    // The check now answers with no status, and the banner must disappear instead of keeping its
    // loading text.
    gate->release();
    ASSERT_TRUE(waitUntil([&] { return find("geofenceBanner") == nullptr; }));

    struct Case {
        const char* shot;
        GeofenceStatus status;
        const char* banner;
    };
    for (const auto& c : std::vector<Case>{
             {"check-in-inside", {true, true, QStringLiteral("Zona de carga")}, "Estás dentro de: Zona de carga"},
             {"check-in-outside", {false, true, std::nullopt},
              "Estás fuera de la cobertura de los puntos de registro de esta área de trabajo"}}) {
        SCOPED_TRACE(c.shot);
        // The geofence check is given to the constructor, so each case needs a view model of its
        // own.
        auto* vm = keep(new CheckInViewModel(w.screens, planta, answering(c.status)));
        ASSERT_NE(show(vm, 360), nullptr);
        ASSERT_TRUE(waitUntil([&] { return text("bannerText") == QString::fromUtf8(c.banner); }));
        expectReadable({QString::fromUtf8(c.banner)});
        snapshot(QString::fromLatin1(c.shot));
    }

    // An active record turns the page to its on-site state: the start at 7:05 is shown as "Desde
    // 07:05", and both ways of checking in give way to check-out.
    w.attendance->active = record(QStringLiteral("r1"), at(kToday, 7, 5));
    auto* onSite = keep(new CheckInViewModel(w.screens, planta, answering(std::nullopt)));
    ASSERT_NE(show(onSite, 1024), nullptr);
    ASSERT_TRUE(waitFor("checkOutButton"));
    EXPECT_EQ(find("checkInButton"), nullptr);
    EXPECT_EQ(find("qrCheckInButton"), nullptr);
    expectReadable({QStringLiteral("En sitio"), QStringLiteral("Desde 07:05"), QStringLiteral("CHECK-OUT")});
    snapshot(QStringLiteral("check-in-on-site"));
}

TEST_F(Pages, ScannerWithoutACameraSaysSoAndWithTheImageSourceShowsThePicture) {
    // Runs only on a machine without cameras, since with one the page would not show this message.
    if (QMediaDevices::videoInputs().isEmpty()) {
        auto* vm = keep(new QrScannerViewModel(w.screens));
        ASSERT_NE(show(vm, 360), nullptr);
        ASSERT_TRUE(waitFor("scannerMessage"));
        EXPECT_EQ(text("scannerMessage"), QStringLiteral("No hay ninguna cámara disponible en este equipo."));
        EXPECT_EQ(find("torchButton"), nullptr);
        expectReadable({QStringLiteral("Escanear QR"), QStringLiteral("Volver"),
                        QStringLiteral("No hay ninguna cámara disponible en este equipo.")});
        snapshot(QStringLiteral("scanner-no-camera"));
    }

    // A picture without a code, so the page stays open.
    QTemporaryDir dir;
    w.screens->scannerImage = dir.filePath(QStringLiteral("scanner.png"));
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(QColor("#5B6B7A"));
    // The painter is a temporary that ends with this statement, so painting is over before the
    // picture is saved.
    QPainter(&picture).fillRect(200, 120, 240, 240, QColor("#E5E7EB"));
    ASSERT_TRUE(picture.save(w.screens->scannerImage));
    auto* vm = keep(new QrScannerViewModel(w.screens));
    ASSERT_NE(show(vm, 360), nullptr);
    ASSERT_TRUE(waitFor("scannerHint"));
    // The file's picture reaches the page's video output, as camera frames do.
    ASSERT_TRUE(waitUntil([&] { return vm->videoSink() && vm->videoSink()->videoFrame().isValid(); }));
    EXPECT_EQ(vm->videoSink()->videoFrame().size(), QSize(640, 480));
    expectReadable({QStringLiteral("Apunta al código QR del supervisor")});
    snapshot(QStringLiteral("scanner-image"));
}

// Names from outside (sites, addresses, check-in points, the worker's own)
// holding markup are shown as typed on every worker page, the check-in
// point drop-down's open list included, and nothing crashes.
TEST_F(Pages, NamesWithMarkupAreShownAsTyped) {
    const QString img = kHostileNames[0], bold = kHostileNames[1], entity = kHostileNames[2];
    w.screens->displayName = entity;
    // The first site carries `img` as its name and `bold` as its address. The home page is
    // therefore expected to show only `img` and `entity`, the site list all three.
    w.sites->cached = {site(QStringLiteral("1"), img, bold), site(QStringLiteral("2"), entity)};
    w.sites->fresh = w.sites->cached;
    w.sites->points = {{QStringLiteral("10"), QStringLiteral("7"), QStringLiteral("1"), img},
                       {QStringLiteral("11"), QStringLiteral("7"), QStringLiteral("1"), bold},
                       {QStringLiteral("12"), QStringLiteral("7"), QStringLiteral("1"), entity}};
    // One record at each site, so that both site names appear in the history.
    w.attendance->history = {record(QStringLiteral("a"), at(kToday, 8), at(kToday, 9), QStringLiteral("1")),
                             record(QStringLiteral("b"), at(kToday, 10), at(kToday, 11), QStringLiteral("2"))};
    w.screens->siteBloc->add(SiteLoadRequested{});
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<SiteLoaded>(w.screens->siteBloc->state()); }));

    // Checks two things after the layout has settled: no name is rendered as styled text, and each
    // expected name is shown literally by at least one item.
    const auto expectAsTyped = [&](const QStringList& names) {
        waitUntil([] { return false; }, std::chrono::milliseconds(150));
        EXPECT_EQ(styledNames(window()), QStringList());
        for (const auto& name : names) EXPECT_GE(itemsShowing(window(), name), 1) << name.toStdString();
    };

    ASSERT_NE(show(keep(new AttendanceHomeViewModel(w.screens))), nullptr);
    ASSERT_TRUE(waitFor("recordSite"));
    expectAsTyped({img, entity});

    ASSERT_NE(show(keep(new SiteListViewModel(w.screens))), nullptr);
    ASSERT_TRUE(waitFor("siteCard"));
    expectAsTyped({img, bold, entity});

    auto* checkIn = keep(new CheckInViewModel(w.screens, site(QStringLiteral("1"), img), answering(std::nullopt)));
    ASSERT_NE(show(checkIn), nullptr);
    ASSERT_TRUE(waitFor("pointSelector"));
    // With the list still closed only the site's own name is expected; the point names are checked
    // after it opens.
    expectAsTyped({img});
    auto* selector = qobject_cast<QQuickItem*>(find("pointSelector"));
    selector->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window(), Qt::Key_Space);  // opens the list
    // Waits for the popup to be open, so that the arrow keys below reach its list.
    ASSERT_TRUE(waitUntil([&] { return selector->property("popup").value<QObject*>()->property("opened").toBool(); }));
    expectAsTyped({img, bold, entity});
    snapshot(QStringLiteral("check-in-markup-names"));
    QTest::keyClick(window(), Qt::Key_Down);  // the first point
    QTest::keyClick(window(), Qt::Key_Down);  // the second
    QTest::keyClick(window(), Qt::Key_Return);
    // The index counts from zero, so 1 is the second point, the one named `bold`.
    ASSERT_TRUE(waitUntil([&] { return checkIn->selectedPoint() == 1; }));
    // The closed selector must show the chosen name with its markup characters intact.
    EXPECT_EQ(selector->property("displayText").toString(), bold);
    expectAsTyped({bold});
}
