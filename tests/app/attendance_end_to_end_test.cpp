// A worker's day through the real window against the reference service:
// the history of the week, a GPS check-in and check-out, an offline check-in
// that reaches the service once it is back, a QR check-in from a scanned
// image, and a fresh session after signing out and in again. Everything is
// done from the keyboard, as a person would.

#include "app/app_root.h"
#include "app/window_driver.h"
#include "core/crypto/totp.h"
#include "core/platform/in_memory_secure_store.h"
#include "features/attendance/presentation/ui/attendance_formats.h"
#include "support/controlled_service.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <qrcodegen.hpp>

#include <gtest/gtest.h>


using namespace vxgo;
using namespace vxgo::test;

#ifdef VXGO_SERVICE_BINARY

namespace {

// A QR code image of `text`, as a screen or a printout would show it.
void saveQrImage(const QString& text, const QString& path) {
    const auto qr = qrcodegen::QrCode::encodeText(text.toUtf8().constData(), qrcodegen::QrCode::Ecc::LOW);
    constexpr int kModule = 8, kQuiet = 4;
    const int side = (qr.getSize() + 2 * kQuiet) * kModule;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < qr.getSize(); ++y)
        for (int x = 0; x < qr.getSize(); ++x)
            if (qr.getModule(x, y))
                painter.fillRect((x + kQuiet) * kModule, (y + kQuiet) * kModule, kModule, kModule, Qt::black);
    painter.end();
    // Written aside and renamed, so the scanner never reads half a file.
    const QString partial = path + QStringLiteral(".part.png");
    ASSERT_TRUE(image.save(partial));
    QFile::remove(path);
    ASSERT_TRUE(QFile::rename(partial, path));
}

int recordsOf(Service& service, const char* user) {
    return int(service.control("GET", std::string("/records?username=") + user)["data"].size());
}

int qrRecordsOf(Service& service, const char* user) {
    int n = 0;
    const Json answer = service.control("GET", std::string("/records?username=") + user);
    for (const auto& record : answer["data"])
        if (record.value("check_in_method", "") == "qr_code") ++n;
    return n;
}

int openRecordsOf(Service& service, const char* user) {
    int n = 0;
    const Json answer = service.control("GET", std::string("/records?username=") + user);
    for (const auto& record : answer["data"])
        if (record.value("status", "") == "open") ++n;
    return n;
}

// What the history must show for each day of the user's stays on the
// service: its label and its worked time (closed stays that are not voided).
QMap<QString, QString> daysOnTheService(Service& service, const char* user) {
    QMap<QDate, qint64> worked;
    const Json answer = service.control("GET", std::string("/records?username=") + user);
    for (const auto& record : answer["data"]) {
        const QDateTime in = QDateTime::fromString(QString::fromStdString(record["check_in_at"].get<std::string>()),
                                                   Qt::ISODateWithMs);
        const QDate day = in.toLocalTime().date();
        worked[day] += 0;
        if (record.value("status", "") == "closed" && record["check_out_at"].is_string()) {
            const QDateTime out = QDateTime::fromString(
                QString::fromStdString(record["check_out_at"].get<std::string>()), Qt::ISODateWithMs);
            worked[day] += in.secsTo(out);
        }
    }
    QMap<QString, QString> days;
    const QDate today = QDate::currentDate();
    for (auto it = worked.begin(); it != worked.end(); ++it)
        days.insert(dayLabel(it.key(), today), it.value() > 0 ? QStringLiteral("Total ") + formatDuration(it.value())
                                                                : QString());
    return days;
}

void signIn(WindowDriver& w, const char* user) {
    ASSERT_TRUE(w.waitFor("loginPage"));
    w.type("usernameField", QString::fromLatin1(user));
    w.type("passwordField", QStringLiteral("demo1234"));
    w.press("signInButton");
    ASSERT_TRUE(w.waitFor("appLauncherPage"));
}

}  // namespace

TEST(AttendanceEndToEnd, AWorkersDay) {
    Service service;
    ASSERT_TRUE(service.started()) << service.errors().toStdString();
    QTemporaryDir data;
    const QString scan = data.filePath(QStringLiteral("scan.png"));
    Settings settings;
    settings.serviceUrl = QUrl(service.url());
    settings.caFile = service.caFile();
    settings.dataDir = data.filePath(QStringLiteral("db"));
    settings.fixedPosition = GeoPosition{4.6002, -74.0802};  // inside Bodega Central
    settings.scannerImage = scan;

    AppRoot root(settings, std::make_shared<InMemorySecureStore>());
    ASSERT_TRUE(root.start());
    WindowDriver w(root.window());

    ASSERT_TRUE(w.waitFor("tenantEntryPage"));
    w.type("accessIdField", QStringLiteral("brisano"));
    w.press("continueButton");
    signIn(w, "ana");

    // 1. The seeded week, grouped by day, with the voided record marked.
    w.press("appCard_attendance");
    ASSERT_TRUE(w.waitFor("attendanceHomePage"));
    EXPECT_EQ(w.text("rangeLabel"), QStringLiteral("Última semana"));
    ASSERT_TRUE(w.waitFor("dayHeader"));
    ASSERT_TRUE(w.waitFor("voidedTag"));
    {
        // Each day shown, with the time worked in it, as the service holds them.
        const auto expected = daysOnTheService(service, "ana");
        // (A day without worked time shows no total: only the shown ones
        // are listed, in the days' order.)
        const QStringList labels = w.texts("dayLabel"), totals = w.texts("dayTotal");
        ASSERT_FALSE(labels.isEmpty());
        QStringList expectedTotals;
        for (const QString& label : labels) {
            EXPECT_TRUE(expected.contains(label)) << label.toStdString();
            if (!expected.value(label).isEmpty()) expectedTotals << expected.value(label);
        }
        EXPECT_EQ(totals.join(u'|').toStdString(), expectedTotals.join(u'|').toStdString());
        EXPECT_TRUE(labels.contains(QStringLiteral("Hoy")) || labels.contains(QStringLiteral("Ayer")));
    }
    w.snapshot("e2e-worker-1-home");

    // 2. A GPS check-in at Bodega Central.
    const int before = recordsOf(service, "ana");
    w.press("newCheckInButton");
    ASSERT_TRUE(w.waitFor("siteListPage"));
    ASSERT_TRUE(w.waitForText("siteName", QStringLiteral("Bodega Central")));
    w.press("siteCard");
    ASSERT_TRUE(w.waitFor("checkInPage"));
    ASSERT_TRUE(waitUntil([&] { return w.text("bannerText").startsWith(QStringLiteral("Estás dentro de: ")); },
                          std::chrono::seconds(20)))
        << w.text("bannerText").toStdString();
    ASSERT_TRUE(w.waitFor("pointSelector"));
    w.find("pointSelector")->forceActiveFocus(Qt::TabFocusReason);
    w.key(Qt::Key_Down);
    w.snapshot("e2e-worker-2-check-in");
    w.press("checkInButton");
    ASSERT_TRUE(w.waitForText("snackBarText", QStringLiteral("Check-in registrado")));
    // The notice the worker waits for is told apart at a glance: green.
    EXPECT_EQ(w.find("snackBar")->property("color").value<QColor>(), QColor(QStringLiteral("#16A34A")));
    ASSERT_TRUE(waitUntil([&] { return w.text("statusText") == QStringLiteral("En sitio"); }, std::chrono::seconds(20)));
    EXPECT_TRUE(w.text("sinceText").startsWith(QStringLiteral("Desde ")));
    EXPECT_EQ(recordsOf(service, "ana"), before + 1);
    w.snapshot("e2e-worker-2-on-site");

    // 3. The check-out of that stay.
    ASSERT_TRUE(w.waitFor("checkOutButton"));
    w.press("checkOutButton");
    ASSERT_TRUE(w.waitForText("snackBarText", QStringLiteral("Check-out registrado")));
    ASSERT_TRUE(
        waitUntil([&] { return w.text("statusText") == QStringLiteral("Sin check-in"); }, std::chrono::seconds(20)));
    ASSERT_TRUE(w.waitFor("checkInButton"));
    ASSERT_TRUE(w.waitFor("qrCheckInButton"));

    // 4. Offline: the check-in is queued and reaches the service once after
    //    "Sincronizar".
    service.offline(true);
    w.press("checkInButton");
    ASSERT_TRUE(w.waitForText("snackBarText", QStringLiteral("Check-in registrado"), std::chrono::seconds(40)))
        << w.text("snackBarText").toStdString() << " / " << w.text("statusText").toStdString();
    ASSERT_TRUE(waitUntil([&] { return w.text("statusText") == QStringLiteral("En sitio"); }, std::chrono::seconds(30)));
    w.key(Qt::Key_Escape);  // back to the site list
    ASSERT_TRUE(w.waitFor("siteListPage"));
    w.key(Qt::Key_Escape);  // back to the home
    ASSERT_TRUE(w.waitFor("attendanceHomePage"));
    ASSERT_TRUE(w.waitFor("syncButton"));
    w.snapshot("e2e-worker-4-queued");
    service.offline(false);
    const auto synced = [&w] { return w.texts("syncedLabel").count(QStringLiteral("Sincronizado")); };
    const qsizetype syncedBefore = synced();
    w.press("syncButton");
    // The queued stay's row says it is synchronised (an error body would
    // also hide the button, and show no row at all).
    ASSERT_TRUE(waitUntil([&] { return !w.find("syncButton") && synced() > syncedBefore; },
                          std::chrono::seconds(30)))
        << synced() << " rows synchronised, " << syncedBefore << " before";
    EXPECT_FALSE(w.find("errorMessage"));
    EXPECT_EQ(recordsOf(service, "ana"), before + 2) << "the queued check-in reached the service exactly once";

    // 5. QR: the current step's code from the point's host, read from an
    //    image; then a text that is no check-in code. Both through the
    //    scanner's frames, as a camera would give them.
    const QByteArray secret = settings.qrSecret.toUtf8();
    w.press("newCheckInButton");
    ASSERT_TRUE(w.waitFor("siteListPage"));
    ASSERT_TRUE(w.waitForText("siteName", QStringLiteral("Bodega Central")));
    w.press("siteCard");
    ASSERT_TRUE(w.waitFor("checkInPage"));
    ASSERT_TRUE(w.waitFor("checkOutButton"));  // the queued stay is still open
    w.press("checkOutButton");
    ASSERT_TRUE(w.waitForText("snackBarText", QStringLiteral("Check-out registrado")));
    // The check-out is kept on the device first and sent at once, without
    // waiting for "Sincronizar".
    EXPECT_TRUE(waitUntil([&] { return openRecordsOf(service, "ana") == 0; }, std::chrono::seconds(30)));
    w.key(Qt::Key_Escape);
    ASSERT_TRUE(w.waitFor("siteListPage"));
    w.key(Qt::Key_Escape);
    ASSERT_TRUE(w.waitFor("attendanceHomePage"));
    w.press("newCheckInButton");
    ASSERT_TRUE(w.waitFor("siteListPage"));
    ASSERT_TRUE(w.waitForText("siteName", QStringLiteral("Bodega Central")));
    w.press("siteCard");
    ASSERT_TRUE(w.waitFor("checkInPage"));
    ASSERT_TRUE(w.waitFor("qrCheckInButton"));
    const int beforeQr = recordsOf(service, "ana");
    const int qrBefore = qrRecordsOf(service, "ana");
    saveQrImage(QStringLiteral("vorlantix://attendance/checkin?p=101&t=") +
                    Totp::generate(QDateTime::currentDateTime(), secret),
                scan);
    w.press("qrCheckInButton");
    ASSERT_TRUE(w.waitForText("snackBarText", QStringLiteral("Check-in registrado"), std::chrono::seconds(30)));
    ASSERT_TRUE(w.waitFor("checkInPage"));
    EXPECT_EQ(recordsOf(service, "ana"), beforeQr + 1);
    EXPECT_EQ(qrRecordsOf(service, "ana"), qrBefore + 1) << "the service holds the QR check-in";
    // Its check-out is kept on the device, the service unreachable, and
    // stays queued across the sign-out below.
    ASSERT_TRUE(w.waitFor("checkOutButton"));
    service.offline(true);
    w.press("checkOutButton");
    ASSERT_TRUE(w.waitForText("snackBarText", QStringLiteral("Check-out registrado"), std::chrono::seconds(40)));

    const int beforeInvalid = recordsOf(service, "ana");
    saveQrImage(QStringLiteral("https://example.invalid/not-a-check-in"), scan);
    ASSERT_TRUE(w.waitFor("qrCheckInButton"));
    w.press("qrCheckInButton");
    ASSERT_TRUE(w.waitForText("snackBarText", QStringLiteral("Código QR no válido"), std::chrono::seconds(30)));
    EXPECT_EQ(recordsOf(service, "ana"), beforeInvalid) << "nothing is sent";
    w.snapshot("e2e-worker-5-invalid-qr");

    // 6. Signing out from the home ends on the sign-in page; signing in again
    //    builds a fresh session.
    w.key(Qt::Key_Escape);
    ASSERT_TRUE(w.waitFor("siteListPage"));
    w.key(Qt::Key_Escape);
    ASSERT_TRUE(w.waitFor("attendanceHomePage"));
    EXPECT_EQ(openRecordsOf(service, "ana"), 1) << "the check-out is still on this device";
    w.press("signOutButton");
    service.offline(false);
    signIn(w, "ana");
    w.press("appCard_attendance");
    ASSERT_TRUE(w.waitFor("attendanceHomePage"));
    ASSERT_TRUE(w.waitFor("dayHeader"));
    // The new session's engine sends the check-out the last one left queued.
    EXPECT_TRUE(waitUntil([&] { return openRecordsOf(service, "ana") == 0; }, std::chrono::seconds(30)));
}

#else

// Built without the reference service: said as a skip, not passed in silence.
TEST(AttendanceEndToEnd, AWorkersDay) { GTEST_SKIP() << "built without the reference service"; }

#endif
