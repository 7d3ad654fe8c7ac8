// A supervisor's shift through the real window against the reference
// service, from the keyboard: the dashboard of who is on site, closing a
// stay, the team, and the QR kiosk whose code a worker's check-in is
// accepted with.

#include "app/app_root.h"
#include "app/signed_in_app.h"
#include "app/window_driver.h"
#include "core/location/location_service.h"
#include "core/platform/clock.h"
#include "core/platform/in_memory_secure_store.h"
#include "features/attendance/presentation/ui/attendance_screens.h"
#include "features/attendance/qr_host/presentation/qr_host_bloc.h"
#include "support/accessibility_check.h"
#include "support/controlled_service.h"
#include "support/fake_position_source.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QUuid>

#define ZX_USE_UTF8 1  // text() as UTF-8
#include <ZXing/ReadBarcode.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>


using namespace vxgo;
using namespace vxgo::test;

#ifdef VXGO_SERVICE_BINARY

namespace {

// A clock that stands still at the moment it was made (so the service
// accepts the codes drawn from it) and moves only by the seconds the test
// sets: the code on screen changes with this clock, never with the time the
// test takes.
class StillClock : public Clock {
public:
    std::atomic<qint64> shiftSeconds{0};
    QDateTime now() const override { return _start.addSecs(shiftSeconds.load()); }

private:
    const QDateTime _start = QDateTime::currentDateTime();
};

// What a camera would read in the picture, or nothing.
QString decodeQr(const QImage& picture) {
    const QImage gray = picture.convertToFormat(QImage::Format_Grayscale8);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    const auto result = ZXing::ReadBarcode(
        ZXing::ImageView(gray.bits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum, int(gray.bytesPerLine())),
        hints);
    return result.isValid() ? QString::fromStdString(result.text()) : QString();
}

// One call to the service's API, as another device would make it.
struct Answer {
    int status = 0;
    QJsonObject body;
};
Answer callApi(Service& service, const QByteArray& method, const QString& path, const QJsonObject& body,
               const QString& token = {}) {
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(service.url() + path));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslCertificate::fromPath(service.caFile()));
    request.setSslConfiguration(tls);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (!token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QNetworkReply* reply =
        network.sendCustomRequest(request, method, QJsonDocument(body).toJson(QJsonDocument::Compact));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return answer;
}

// A worker's QR check-in at a point with the code read from a kiosk.
Answer workerQrCheckIn(Service& service, const QString& username, const QString& siteId, const QString& scanned) {
    const Answer login = callApi(service, "POST", QStringLiteral("/api/v1/platform-administration/auth/login"),
                                 QJsonObject{{"username", username}, {"password", "demo1234"}});
    EXPECT_EQ(login.status, 200);
    const QUrlQuery query(QUrl(scanned).query());
    return callApi(service, "POST", QStringLiteral("/api/v1/attendance/records/check-in"),
                   QJsonObject{{"client_id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                    {"site_id", siteId},
                    {"check_in_point_id", query.queryItemValue(QStringLiteral("p"))},
                    {"method", "qr_code"},
                    {"qr_token", query.queryItemValue(QStringLiteral("t"))},
                    {"check_in_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}},
                   login.body.value(QStringLiteral("access_token")).toString());
}

// Chooses the entry of a combo box from the keyboard (Down moves the
// choice while the list is closed).
void choose(WindowDriver& w, const char* combo, const QString& entry) {
    QQuickItem* box = w.find(combo);
    ASSERT_NE(box, nullptr) << combo;
    // The drop-down's own texts, whatever its model.
    QStringList entries;
    for (int i = 0; i < box->property("count").toInt(); ++i) {
        QString text;
        QMetaObject::invokeMethod(box, "textAt", Q_RETURN_ARG(QString, text), Q_ARG(int, i));
        entries << text;
    }
    const int index = int(entries.indexOf(entry));
    ASSERT_GE(index, 0) << entry.toStdString() << " not in " << entries.join(QStringLiteral(", ")).toStdString();
    box->forceActiveFocus(Qt::TabFocusReason);
    for (int i = box->property("currentIndex").toInt(); i < index; ++i) w.key(Qt::Key_Down);
    ASSERT_EQ(box->property("currentIndex").toInt(), index);
}

void expectReadable(WindowDriver& w, const QStringList& texts) {
    waitUntil([] { return false; }, std::chrono::milliseconds(200));  // let layout settle
    const QStringList problems = accessibilityProblems(w.window());
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
    const QStringList found = accessibleTexts(w.window());
    for (const auto& t : texts) EXPECT_TRUE(found.contains(t)) << t.toStdString() << " not read out";
}

}  // namespace

TEST(SupervisorEndToEnd, DashboardTeamAndQrKiosk) {
    Service service;
    ASSERT_TRUE(service.started()) << service.errors().toStdString();
    QTemporaryDir data;
    Settings settings;
    settings.serviceUrl = QUrl(service.url());
    settings.caFile = service.caFile();
    settings.dataDir = data.filePath(QStringLiteral("db"));

    // "Puerta principal" of Bodega Central: radius 50 m.
    const double pointLat = 4.6003, pointLng = -74.0803;
    auto clock = std::make_shared<StillClock>();
    auto position = std::make_shared<FakePositionSource>();
    position->permission = LocationPermission::always;
    AppRoot root(settings, std::make_shared<InMemorySecureStore>());
    root.setSessionClock(clock);
    root.setSessionPositionSource(position);
    ASSERT_TRUE(root.start());
    root.window()->resize(1024, 760);
    WindowDriver w(root.window());

    ASSERT_TRUE(w.waitFor("tenantEntryPage"));
    w.type("accessIdField", QStringLiteral("brisano"));
    w.press("continueButton");
    ASSERT_TRUE(w.waitFor("loginPage"));
    w.type("usernameField", QStringLiteral("sofia"));
    w.type("passwordField", QStringLiteral("demo1234"));
    w.press("signInButton");
    ASSERT_TRUE(w.waitFor("appLauncherPage"));

    // 1. Attendance opens the dashboard: who is on site, grouped by site.
    w.press("appCard_attendance");
    ASSERT_TRUE(w.waitFor("supervisorDashboardPage"));
    EXPECT_EQ(w.find("attendanceHomePage"), nullptr);
    ASSERT_TRUE(w.waitFor("recordTile_a3"));
    EXPECT_EQ(w.texts("siteName"),
              (QStringList{QStringLiteral("Sitio Centro Comercial Norte"), QStringLiteral("Residencial Las Palmas")}));
    EXPECT_EQ(w.texts("siteBadge"), (QStringList{QStringLiteral("2 activos"), QStringLiteral("1 activos")}));
    EXPECT_EQ(w.texts("recordName"), (QStringList{QStringLiteral("Andrés Molina"), QStringLiteral("Lucía Herrera"),
                                                  QStringLiteral("Pablo Ortega")}));
    for (const QString& subtitle : w.texts("recordSubtitle"))
        EXPECT_TRUE(subtitle.contains(QRegularExpression(QStringLiteral("\\d+h \\d+m|\\d+m")))) << subtitle.toStdString();
    EXPECT_EQ(w.texts("closeRecordButton").size(), 3);
    expectReadable(w, {QStringLiteral("Equipo"), QStringLiteral("Modo QR Host"), QStringLiteral("Actualizar"),
                       QStringLiteral("Cerrar sesión"), QStringLiteral("Pablo Ortega")});
    w.snapshot("e2e-supervisor-1-dashboard");

    // 2. Closing Pablo Ortega's stay: "Cancelar" changes nothing, "Cerrar"
    //    closes it and the reload drops his site's group.
    w.pressIn(w.find("recordTile_a3"), "closeRecordButton");
    ASSERT_TRUE(w.waitFor("closeConfirmDialog"));
    w.snapshot("e2e-supervisor-2-confirm");
    w.press("closeConfirmNo");
    ASSERT_TRUE(w.waitGone("closeConfirmDialog"));
    EXPECT_EQ(w.texts("recordName").size(), 3);
    w.pressIn(w.find("recordTile_a3"), "closeRecordButton");
    ASSERT_TRUE(w.waitFor("closeConfirmDialog"));
    w.press("closeConfirmYes");
    ASSERT_TRUE(w.waitGone("recordTile_a3"));
    ASSERT_TRUE(waitUntil([&] { return w.texts("siteName").size() == 1; }));
    EXPECT_EQ(w.texts("siteName"), QStringList{QStringLiteral("Sitio Centro Comercial Norte")});
    EXPECT_TRUE(w.find("recordTile_a1") && w.find("recordTile_a2"));

    // 3. The team: four users, two crews; a new supervisor and a new crew
    //    led by two supervisors, named in the order of the user list.
    w.press("teamButton");
    ASSERT_TRUE(w.waitFor("teamPage"));
    ASSERT_TRUE(w.waitFor("userRow_u13"));
    EXPECT_EQ(w.texts("userName").size(), 4);
    w.press("createButton");
    ASSERT_TRUE(w.waitFor("createUserDialog"));
    w.type("userNameField", QStringLiteral("Beatriz Rojas"));
    w.type("userUsernameField", QStringLiteral("brojas"));
    w.press("userSupervisorBox");
    w.press("createUserConfirm");
    ASSERT_TRUE(w.waitGone("createUserDialog"));
    ASSERT_TRUE(w.waitFor("userRow_u100"));
    const QStringList users = w.texts("userName");
    EXPECT_EQ(users.size(), 5);
    w.snapshot("e2e-supervisor-3-users");

    w.press("crewsTab");
    ASSERT_TRUE(w.waitFor("crewRow_c2"));
    EXPECT_EQ(WindowDriver::findIn(w.find("crewRow_c2"), "crewSupervisors")->property("text").toString(),
              QStringLiteral("Supervisores: Sin supervisores"));
    w.press("createButton");
    ASSERT_TRUE(w.waitFor("createCrewDialog"));
    w.type("crewNameField", QStringLiteral("Cuadrilla Este"));
    w.press("createCrewConfirm");
    ASSERT_TRUE(w.waitGone("createCrewDialog"));
    ASSERT_TRUE(w.waitFor("crewRow_c101"));
    w.pressIn(w.find("crewRow_c101"), "assignButton");
    ASSERT_TRUE(w.waitFor("assignDialog"));
    // Ticked in the reverse of the user list's order.
    w.press("candidate_u100");
    w.press("candidate_u13");
    w.snapshot("e2e-supervisor-3-assign");
    w.press("assignSave");
    ASSERT_TRUE(w.waitGone("assignDialog"));
    QStringList expected;  // in the order of the user list
    for (const QString& name : users)
        if (name == QStringLiteral("Beatriz Rojas") || name == QStringLiteral("Sofía Navarro")) expected << name;
    ASSERT_EQ(expected.size(), 2);
    EXPECT_TRUE(waitUntil([&] {
        auto* row = w.find("crewRow_c101");
        return row && WindowDriver::findIn(row, "crewSupervisors")->property("text").toString() ==
                          QStringLiteral("Supervisores: ") + expected.join(QStringLiteral(", "));
    })) << WindowDriver::findIn(w.find("crewRow_c101"), "crewSupervisors")->property("text").toString().toStdString();
    w.snapshot("e2e-supervisor-3-crews");
    w.key(Qt::Key_Escape);
    ASSERT_TRUE(w.waitFor("supervisorDashboardPage"));

    // 4. The QR kiosk: refused beyond the point's radius, shown within it.
    w.press("qrHostButton");
    ASSERT_TRUE(w.waitFor("qrHostSetupPage"));
    ASSERT_TRUE(w.waitFor("siteCombo"));
    choose(w, "siteCombo", QStringLiteral("Bodega Central"));
    ASSERT_TRUE(w.waitFor("pointCombo"));
    choose(w, "pointCombo", QStringLiteral("Puerta principal"));
    position->position = {pointLat + 100.0 / (LocationService::kEarthRadiusMeters * M_PI / 180.0), pointLng};
    w.press("activateButton");
    ASSERT_TRUE(w.waitForText("snackBarText", QStringLiteral("Estás a 100m del punto. Acércate a menos de 50m")))
        << w.text("snackBarText").toStdString();
    EXPECT_EQ(w.find("qrHostPage"), nullptr);
    w.snapshot("e2e-supervisor-4-refused");

    position->position = {pointLat, pointLng};
    w.press("activateButton");
    ASSERT_TRUE(w.waitFor("qrHostPage"));
    ASSERT_TRUE(w.waitFor("qrCode"));
    ASSERT_TRUE(w.waitFor("stopButton"));
    w.snapshot("e2e-supervisor-4-qr");
    QString scanned;
    ASSERT_TRUE(waitUntil([&] {  // the first frame of the code
        scanned = decodeQr(w.window()->grabWindow());
        return !scanned.isEmpty();
    }));
    ASSERT_TRUE(scanned.startsWith(QStringLiteral("vorlantix://attendance/checkin?p=101&t="))) << scanned.toStdString();
    const Answer accepted = workerQrCheckIn(service, QStringLiteral("ana"), QStringLiteral("7"), scanned);
    EXPECT_EQ(accepted.status, 201) << QJsonDocument(accepted.body).toJson().toStdString();
    const QJsonObject record = accepted.body.value(QStringLiteral("data")).toObject();
    EXPECT_EQ(record.value(QStringLiteral("check_in_method")).toString(), QStringLiteral("qr_code"));

    // Still the same code while the clock stands, however long that takes.
    ASSERT_FALSE(waitUntil([&] { return decodeQr(w.window()->grabWindow()) != scanned; }, std::chrono::seconds(11)));
    clock->shiftSeconds = 30;
    QString later;
    EXPECT_TRUE(waitUntil([&] {
        later = decodeQr(w.window()->grabWindow());
        return !later.isEmpty() && later != scanned;
    })) << later.toStdString();
    EXPECT_TRUE(later.startsWith(QStringLiteral("vorlantix://attendance/checkin?p=101&t=")));

    // 5. "Detener" ends the session: no more heartbeats; then sign out.
    const auto screens = root.signedInApp() ? root.signedInApp()->attendance() : nullptr;
    ASSERT_NE(screens, nullptr);
    EXPECT_TRUE(screens->qrHostBloc->heartbeatRunning());
    w.press("stopButton");
    ASSERT_TRUE(w.waitGone("qrHostPage"));
    EXPECT_TRUE(waitUntil([&] { return std::holds_alternative<QrHostInitial>(screens->qrHostBloc->state()); }));
    EXPECT_FALSE(screens->qrHostBloc->heartbeatRunning());
    while (!w.find("supervisorDashboardPage") && w.find("qrHostSetupPage")) {
        w.key(Qt::Key_Escape);
        waitUntil([] { return false; }, std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(w.waitFor("supervisorDashboardPage"));
    w.press("signOutButton");
    ASSERT_TRUE(w.waitFor("loginPage"));
}

#else

// Built without the reference service: said as a skip, not passed in silence.
TEST(SupervisorEndToEnd, DashboardTeamAndQrKiosk) { GTEST_SKIP() << "built without the reference service"; }

#endif
