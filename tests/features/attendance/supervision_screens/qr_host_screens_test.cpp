// The QR host: the setup page's location check, and the kiosk page whose
// code a camera must be able to read off the screen.

#include "core/error/app_exception.h"
#include "features/attendance/qr_host/domain/qr_host_rules.h"
#include "features/attendance/qr_host/presentation/ui/qr_code_item.h"
#include "features/attendance/qr_host/presentation/ui/qr_host_setup_view_model.h"
#include "features/attendance/qr_host/presentation/ui/qr_host_view_model.h"
#include "features/attendance/qr_host/presentation/ui/screen_saver_inhibitor.h"
#include "features/attendance/supervision/presentation/ui/supervisor_dashboard_view_model.h"
#include "screens_fixture.h"

#include <QImage>
#include <QPointer>
#include <QSignalSpy>

// Texts come back as UTF-8.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

using namespace vxgo;
using namespace vxgo::test;

namespace {

// What a camera would read in the picture, or nothing.
QString decodeQr(const QImage& picture) {
    // One byte of brightness per pixel, the layout ImageFormat::Lum describes. QImage pads its
    // rows to 4 bytes, so the row length is passed along; without it a width such as 1023 would
    // shear the picture. The image view does not own the pixels, so `gray` must live until the
    // read is done.
    const QImage gray = picture.convertToFormat(QImage::Format_Grayscale8);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    const auto result = ZXing::ReadBarcode(
        ZXing::ImageView(gray.bits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum, int(gray.bytesPerLine())),
        hints);
    // No code found gives an empty text, so a comparison with the expected one fails instead of
    // crashing.
    if (!result.isValid()) return {};
    return QString::fromStdString(result.text());
}

// Adds the ways into the two QR host pages: open the setup page, choose a point on it, and reach
// the host page's view model and the bloc's session.
struct QrHostScreens : SessionScreens {
    QPointer<QrHostSetupViewModel> openSetup(int width = 1024) {
        EXPECT_NE(window(width), nullptr);
        // The page stack takes the view model over; the test holds a QPointer to it and does not
        // delete it.
        navigator.push(new QrHostSetupViewModel(screens()));
        EXPECT_TRUE(waitFor("qrHostSetupPage"));
        auto* page = find("qrHostSetupPage");
        return page ? qobject_cast<QrHostSetupViewModel*>(page->property("viewModel").value<QObject*>()) : nullptr;
    }
    // Setup, site "s1", point "p1".
    QPointer<QrHostSetupViewModel> choosePoint() {
        // Index 0 means something only once its list is loaded, so each choice waits for the phase
        // before it. The result is a page ready to activate; nothing has been sent yet.
        auto vm = openSetup();
        EXPECT_TRUE(waitUntil([&] { return vm->sitesPhase() == QrHostSetupViewModel::Phase::Loaded; }));
        vm->chooseSite(0);
        EXPECT_TRUE(waitUntil([&] { return vm->pointsPhase() == QrHostSetupViewModel::Phase::Loaded; }));
        vm->choosePoint(0);
        return vm;
    }
    // Null while the host page is not showing, so callers wait for the page first.
    QPointer<QrHostViewModel> hostPage() const {
        auto* page = find("qrHostPage");
        return page ? qobject_cast<QrHostViewModel*>(page->property("viewModel").value<QObject*>()) : nullptr;
    }
    // Null unless the bloc is in its active state. The pointer leads into that state, so fetch it
    // again after anything that may change it.
    const QrHostSession* session() const {
        const auto* active = std::get_if<QrHostActive>(&qrHostBloc->state());
        return active ? &active->session : nullptr;
    }
};

}  // namespace

TEST_F(QrHostScreens, SitesThenPointsThenActivation) {
    // Long enough for the checks on the loading phase to run before the sites arrive; it has to be
    // set before the page opens and asks for them.
    sites->delay = 300ms;
    auto vm = openSetup();
    ASSERT_TRUE(vm);
    EXPECT_EQ(vm->sitesPhase(), QrHostSetupViewModel::Phase::Loading);
    EXPECT_NE(find("sitesProgress"), nullptr);
    EXPECT_FALSE(vm->canActivate());
    EXPECT_EQ(vm->activateText(), QStringLiteral("Activar QR Host"));
    snapshot("qr-setup-loading-sites");
    ASSERT_TRUE(waitUntil([&] { return vm->sitesPhase() == QrHostSetupViewModel::Phase::Loaded; }));
    EXPECT_EQ(vm->siteNames(), (QStringList{QStringLiteral("Sitio Centro Comercial Norte"),
                                            QStringLiteral("Residencial Las Palmas")}));
    EXPECT_FALSE(vm->pointsShown());
    EXPECT_EQ(accessibilityOf({"Sitio", "Activar QR Host"}), std::string());

    // The point drop-down appears as soon as a site is chosen, before its points have loaded.
    vm->chooseSite(0);
    EXPECT_TRUE(vm->pointsShown());
    ASSERT_TRUE(waitUntil([&] { return vm->pointsPhase() == QrHostSetupViewModel::Phase::Loaded; }));
    EXPECT_EQ(vm->pointNames(), (QStringList{QStringLiteral("Entrada principal"), QStringLiteral("Acceso bodega")}));
    vm->choosePoint(1);
    EXPECT_TRUE(vm->canActivate());
    // Another site clears the chosen point; this one has none.
    vm->chooseSite(1);
    // -1 stands for no choice. Keeping the old index would allow activating a point of the site
    // just left.
    EXPECT_EQ(vm->pointIndex(), -1);
    EXPECT_FALSE(vm->canActivate());
    // pointsEmpty() says something only after the load; before it, a list without entries could
    // simply be late.
    ASSERT_TRUE(waitUntil([&] { return vm->pointsPhase() == QrHostSetupViewModel::Phase::Loaded; }));
    EXPECT_TRUE(vm->pointsEmpty());
    ASSERT_TRUE(waitFor("pointsEmpty"));
    EXPECT_EQ(text("pointsEmpty"), QStringLiteral("No hay puntos de control en este sitio"));
    snapshot("qr-setup-no-points");
}

TEST_F(QrHostScreens, LoadingErrorsAreShown) {
    sites->failure = QStringLiteral("No se pudieron cargar los sitios");
    auto vm = openSetup();
    ASSERT_TRUE(waitUntil([&] { return vm->sitesPhase() == QrHostSetupViewModel::Phase::Error; }));
    ASSERT_TRUE(waitFor("sitesError"));
    EXPECT_EQ(text("sitesError"), QStringLiteral("No se pudieron cargar los sitios"));
}

TEST_F(QrHostScreens, TooFarIsRefusedWithTheRoundedDistanceAndNothingIsSent) {
    // The limit is applied to the exact distance and the rounding is for the text alone: 50.4 m is
    // refused though it reads "50m", 50.6 m reads "51m", and 49.9 m is accepted.
    struct Case {
        double meters;
        const char* refusal;  // nullptr: accepted
    } cases[] = {{50.4, "Estás a 50m del punto. Acércate a menos de 50m"},
                 {50.6, "Estás a 51m del punto. Acércate a menos de 50m"},
                 {49.9, nullptr}};
    // One setup page serves all the rows, so the accepted distance has to stay last: it leads away
    // to the host page.
    auto vm = choosePoint();
    ASSERT_TRUE(vm);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.meters);
        position->position.latitude = latitudeNorthOf(testPoint(), c.meters);
        // Removes the previous row's refusal, which could otherwise be taken for this one's.
        messages.removeAll();
        vm->activate();
        ASSERT_TRUE(waitUntil([&] { return !vm->validating(); }));
        if (c.refusal) {
            EXPECT_TRUE(messages.isError());
            EXPECT_EQ(messages.text(), QString::fromUtf8(c.refusal));
            // Still in the initial state: the refusal came before the bloc was asked to activate
            // anything.
            EXPECT_TRUE(std::holds_alternative<QrHostInitial>(qrHostBloc->state()));
            snapshot(QStringLiteral("qr-setup-refused-%1").arg(c.meters));
        } else {
            ASSERT_TRUE(waitFor("qrHostPage"));
            ASSERT_TRUE(waitUntil([&] { return session() != nullptr; }));
            EXPECT_EQ(session()->checkInPointId, QStringLiteral("p1"));
        }
    }
}

TEST_F(QrHostScreens, ValidatingShowsTheSpinnerAndALocationFailureItsMessage) {
    // The delay holds the location check open long enough to see the spinner and take the picture.
    position->delay = 400ms;
    position->fixError = std::make_exception_ptr(LocationException::serviceDisabled());
    auto vm = choosePoint();
    ASSERT_TRUE(vm);
    vm->activate();
    // Set within activate() itself, before any waiting, so a second press finds the button already
    // disabled.
    EXPECT_TRUE(vm->validating());
    EXPECT_FALSE(vm->canActivate());
    EXPECT_EQ(vm->activateText(), QStringLiteral("Validando ubicación..."));
    ASSERT_TRUE(waitFor("activateSpinner"));
    snapshot("qr-setup-validating");
    ASSERT_TRUE(waitUntil([&] { return !vm->validating(); }));
    EXPECT_EQ(messages.text(), QStringLiteral("Activa el GPS para registrar asistencia"));
    EXPECT_TRUE(messages.isError());
    // After a failure the chosen site and point remain, and the user can try again at once.
    EXPECT_TRUE(vm->canActivate());
    EXPECT_EQ(position->fixes, 1);
}

TEST_F(QrHostScreens, TheCodeOnScreenIsScannableAndFollowsTheClock) {
    // 10:00:03 local: seven seconds left in this step.
    auto vm = choosePoint();
    vm->activate();
    ASSERT_TRUE(waitFor("qrHostPage"));
    ASSERT_TRUE(waitUntil([&] { return session() != nullptr; }));
    auto host = hostPage();
    ASSERT_TRUE(host);
    ASSERT_TRUE(waitUntil([&] { return host->phase() == QrHostViewModel::Phase::Active; }));
    EXPECT_EQ(text("pageTitle"), QStringLiteral("Entrada principal"));
    EXPECT_EQ(text("qrRenewal"), QStringLiteral("Se renueva en 7 s"));
    EXPECT_EQ(text("qrHint"), QStringLiteral("Pide a los trabajadores escanear este código"));
    // Worked out from the same session and the same fake clock as the page. That clock stands
    // still, so the two texts must match exactly.
    const QString expected = qrHostCheckInText(*session(), clock->now());
    EXPECT_TRUE(expected.startsWith(QStringLiteral("vorlantix://attendance/checkin?p=p1&t=")));
    EXPECT_EQ(host->qrText(), expected);

    settle();
    // Taken from the drawn window after settling, so the scan below tests what is on the screen
    // and not just the text behind it.
    const QImage shot = win()->grabWindow();
    EXPECT_EQ(decodeQr(shot), expected) << "device pixel ratio " << win()->effectiveDevicePixelRatio();
    // Crisp: only black and white inside the code's frame.
    auto* code = qobject_cast<QQuickItem*>(find("qrCode"));
    ASSERT_NE(code, nullptr);
    const qreal dpr = win()->effectiveDevicePixelRatio();
    const QRectF area = code->mapRectToScene(QRectF(0, 0, code->width(), code->height()));
    // Scene coordinates are logical and the grabbed picture is in device pixels: at a ratio of 2,
    // a code at x = 100 starts at pixel 200. Without the factor the wrong part would be cut out.
    const QImage inner = shot.copy(QRectF(area.topLeft() * dpr, area.size() * dpr).toRect())
                             .convertToFormat(QImage::Format_Grayscale8);
    int grey = 0;
    for (int y = 0; y < inner.height(); ++y)
        for (int x = 0; x < inner.width(); ++x) {
            const int v = qGray(inner.pixel(x, y));
            // Smoothed or scaled module edges would leave values between 0 and 255; a single one
            // fails the test.
            if (v > 0 && v < 255) ++grey;
        }
    EXPECT_EQ(grey, 0);
    EXPECT_EQ(accessibilityOf({"Detener", "Se renueva en 7 s", "Pide a los trabajadores escanear este código"}),
              std::string());
    snapshot(QStringLiteral("qr-host-page-dpr%1").arg(dpr));

    // The last millisecond of the step, then the next step.
    clock->set(QDateTime::fromSecsSinceEpoch((clock->now().toSecsSinceEpoch() / 10 + 1) * 10).addMSecs(-1));
    // The clock now stands at 10:00:09.999: the step's number was rounded down, raised by one, and
    // a millisecond taken off. refresh() redraws at once rather than at the next timer tick. The 1
    // ms left is shown as 1 s, so the countdown doesn't reach 0 within a step.
    host->refresh();
    EXPECT_EQ(host->qrText(), expected);
    EXPECT_EQ(host->renewalText(), QStringLiteral("Se renueva en 1 s"));
    clock->advance(1);
    host->refresh();
    const QString next = qrHostCheckInText(*session(), clock->now());
    // Makes sure the two steps differ at all; otherwise the comparison below would also pass with
    // a code that stays the same.
    EXPECT_NE(next, expected);
    EXPECT_EQ(host->qrText(), next);
    EXPECT_EQ(host->renewalText(), QStringLiteral("Se renueva en 10 s"));
    settle();
    EXPECT_EQ(decodeQr(win()->grabWindow()), next);
}

TEST_F(QrHostScreens, TheRedrawTimerRunsWhileThePageIsShownAndLeavingKeepsTheHostSession) {
    auto vm = choosePoint();
    vm->activate();
    ASSERT_TRUE(waitFor("qrHostPage"));
    ASSERT_TRUE(waitUntil([&] { return session() != nullptr; }));
    auto host = hostPage();
    ASSERT_TRUE(host);
    EXPECT_TRUE(host->redrawing());
    // The real clock's next second redraws, with the fake clock moved on.
    clock->advance(2000);
    // The fake clock went from 10:00:03 to 10:00:05, which leaves 5 s. No refresh() is called
    // here: the page's own timer runs in real time, hence the limit of 3 s for a tick due each
    // second.
    ASSERT_TRUE(waitUntil([&] { return host->renewalText() == QStringLiteral("Se renueva en 5 s"); }, 3s));

    // Escape goes back to the setup page: no more redraws, but the host
    // session and its heartbeat go on.
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitFor("qrHostSetupPage"));
    // Leaving the page destroys its view model, and the redraw timer with it.
    ASSERT_TRUE(waitUntil([&] { return host.isNull(); }));
    EXPECT_NE(session(), nullptr);
    EXPECT_TRUE(qrHostBloc->heartbeatRunning());
}

TEST_F(QrHostScreens, F11TogglesFullScreen) {
    ASSERT_NE(window(), nullptr);
    navigator.push(new QrHostViewModel(screens(), testPoint()));
    ASSERT_TRUE(waitFor("qrHostPage"));
    // A trial run: asks the window for full screen directly to find out whether this platform has
    // it, then goes back to normal, so that F11 starts from a known state.
    win()->showFullScreen();
    const bool supported = waitUntil([&] { return win()->visibility() == QWindow::FullScreen; }, 1s);
    win()->showNormal();
    ASSERT_TRUE(waitUntil([&] { return win()->visibility() != QWindow::FullScreen; }, 1s));
    // Skipped rather than failed, since F11 could not show any effect here.
    if (!supported) GTEST_SKIP() << "this platform has no full screen";
    QTest::keyClick(win(), Qt::Key_F11);
    ASSERT_TRUE(waitUntil([&] { return win()->visibility() == QWindow::FullScreen; }));
    QTest::keyClick(win(), Qt::Key_F11);
    ASSERT_TRUE(waitUntil([&] { return win()->visibility() != QWindow::FullScreen; }));
}

TEST_F(QrHostScreens, ClosingThePageStopsItsRedrawTimer) {
    // Built on the stack without a page, so pageClosed() is called by hand where the page stack
    // would otherwise do it.
    QrHostViewModel vm(screens(), testPoint());
    EXPECT_TRUE(vm.redrawing());
    EXPECT_TRUE(vm.inhibitor()->inhibiting());
    vm.pageClosed();
    EXPECT_FALSE(vm.redrawing());
    EXPECT_FALSE(vm.inhibitor()->inhibiting());
    // A late refresh() after closing must not start the timer again.
    vm.refresh();
    EXPECT_FALSE(vm.redrawing());
}

TEST_F(QrHostScreens, StopEndsTheHostSessionAndClosesThePage) {
    auto vm = choosePoint();
    vm->activate();
    ASSERT_TRUE(waitFor("qrHostPage"));
    ASSERT_TRUE(waitUntil([&] { return session() != nullptr; }));
    // Unlike Escape, which leaves the host session running, this button ends it: the bloc returns
    // to its initial state and the heartbeat stops.
    click("stopButton");
    ASSERT_TRUE(waitFor("qrHostSetupPage"));
    EXPECT_TRUE(std::holds_alternative<QrHostInitial>(qrHostBloc->state()));
    EXPECT_FALSE(qrHostBloc->heartbeatRunning());
}

TEST_F(QrHostScreens, HostPageWhileActivatingShowsProgress) {
    ASSERT_NE(window(), nullptr);
    // The page is opened without activating, so the bloc has no session and the page has no code
    // to draw.
    navigator.push(new QrHostViewModel(screens(), testPoint()));
    ASSERT_TRUE(waitFor("qrHostLoading"));
    snapshot("qr-host-page-loading");
}

TEST(QrCode, ModulesAreThoseOfTheSmallestLowCorrectionCode) {
    int size = 0;
    const auto modules = QrCodeItem::modulesFor(QStringLiteral("vorlantix://attendance/checkin?p=p1&t=") +
                                                    QString(64, QLatin1Char('a')),
                                                &size);
    // 102 bytes fit version 5 (37 modules) at level L.
    EXPECT_EQ(size, 37);
    EXPECT_EQ(modules.size(), 37 * 37);
    // `size` still holds 37 from the call above, so the 0 below shows that an empty text resets it
    // too.
    EXPECT_TRUE(QrCodeItem::modulesFor(QString(), &size).isEmpty());
    EXPECT_EQ(size, 0);
}

TEST(ScreenSaverInhibitor, WithoutAScreenSaverNothingFails) {
    ScreenSaverInhibitor inhibitor;
    inhibitor.inhibit(QStringLiteral("Vorlantix GO"), QStringLiteral("Modo QR Host"));
    // True straight after the call, with no wait for an answer from the desktop.
    EXPECT_TRUE(inhibitor.inhibiting());
    inhibitor.release();
    EXPECT_FALSE(inhibitor.inhibiting());
    // A second release with nothing left to give back must do no harm.
    inhibitor.release();
}

// The page is redrawn every second: each property says it changed only
// when it did, so the code is drawn again only when it rotates.
TEST_F(QrHostScreens, EachRedrawAnnouncesOnlyWhatChanged) {
    auto vm = choosePoint();
    vm->activate();
    ASSERT_TRUE(waitUntil([&] { return session() != nullptr; }));
    auto host = hostPage();
    ASSERT_TRUE(host);
    // The spies are attached once the page is active, so the changes made by activation are not
    // counted.
    ASSERT_TRUE(waitUntil([&] { return host->phase() == QrHostViewModel::Phase::Active; }));
    QSignalSpy phase(host.data(), &QrHostViewModel::phaseChanged);
    QSignalSpy error(host.data(), &QrHostViewModel::errorMessageChanged);
    QSignalSpy code(host.data(), &QrHostViewModel::qrTextChanged);
    QSignalSpy renewal(host.data(), &QrHostViewModel::renewalTextChanged);
    // The order is phase, error, code, renewal. The spies are not cleared, so the numbers add up
    // over the whole test.
    const auto counts = [&] { return QList<qsizetype>{phase.size(), error.size(), code.size(), renewal.size()}; };

    // The page's own timer may also tick during the test. That doesn't disturb the counts, because
    // a redraw at an unchanged fake time announces nothing.
    host->refresh();  // the same moment
    EXPECT_EQ(counts(), (QList<qsizetype>{0, 0, 0, 0}));
    clock->advance(1000);  // 10:00:04: the countdown only
    host->refresh();
    EXPECT_EQ(counts(), (QList<qsizetype>{0, 0, 0, 1}));
    clock->advance(6000);  // 10:00:10: the next step's code
    host->refresh();
    // The countdown went from 7 to 6 and then to 10, two changes in all, while the code changed
    // once, at the start of the new step.
    EXPECT_EQ(counts(), (QList<qsizetype>{0, 0, 1, 2}));
}
