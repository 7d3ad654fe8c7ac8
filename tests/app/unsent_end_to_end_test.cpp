// What a worker sees of the hours the service has not received, through the
// real window against the reference service: a check-in and check-out kept
// on the device are announced as recorded, and an entry the service refuses
// is listed with its reason, sent again, or dismissed while its record
// stays, marked as not sent.

#include "app/app_root.h"
#include "app/components/snack_bar_host.h"
#include "app/window_driver.h"
#include "app/database_schema.h"
#include "core/database/app_database.h"
#include "core/platform/in_memory_secure_store.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>


using namespace vxgo;
using namespace vxgo::test;

#ifdef VXGO_SERVICE_BINARY

// The sync fixture starts the reference service.
#include "core/sync/sync_fixture.h"

namespace {

Settings settingsFor(Service& service, const QTemporaryDir& data) {
    Settings settings;
    settings.serviceUrl = QUrl(service.url());
    settings.caFile = service.caFile();
    settings.dataDir = data.path();
    settings.fixedPosition = GeoPosition{4.6002, -74.0802};  // inside Bodega Central
    return settings;
}

// Every text the window's message area shows, in order, with when it came.
class ShownMessages : public QObject {
public:
    explicit ShownMessages(QQuickWindow* window) : _host(window->property("messages").value<SnackBarHost*>()) {
        EXPECT_NE(_host, nullptr);
        _clock.start();
        if (!_host) return;
        const auto record = [this] {
            const QString now = _host->showing() ? _host->text() : QString();
            if (!shown.isEmpty() && shown.back().first == now) return;
            shown.append({now, _clock.elapsed()});
        };
        connect(_host, &SnackBarHost::showingChanged, this, record);
        connect(_host, &SnackBarHost::textChanged, this, record);
    }
    QList<std::pair<QString, qint64>> shown;  // an empty text: nothing on screen

    QString all() const {
        QStringList texts;
        for (const auto& [text, at] : shown) texts << QStringLiteral("%1 @%2").arg(text).arg(at);
        return texts.join(QStringLiteral(" | "));
    }
    // Where `text` came first; -1 when it never did.
    qsizetype indexOf(const QString& text) const {
        for (qsizetype i = 0; i < shown.size(); ++i)
            if (shown[i].first == text) return i;
        return -1;
    }
    int connectionErrorsBefore(qsizetype end) const {
        int n = 0;
        for (qsizetype i = 0; i < end; ++i) n += shown[i].first.endsWith(QStringLiteral("connectionError")) ? 1 : 0;
        return n;
    }

private:
    SnackBarHost* _host;
    QElapsedTimer _clock;
};

void signIn(WindowDriver& w, const char* user) {
    ASSERT_TRUE(w.signIn(QStringLiteral("brisano"), QString::fromLatin1(user), QStringLiteral("demo1234")));
}

void openCheckInPage(WindowDriver& w, const char* site) {
    w.press("newCheckInButton");
    ASSERT_TRUE(w.waitFor("siteListPage"));
    ASSERT_TRUE(w.waitForText("siteName", QString::fromLatin1(site)));
    w.press("siteCard");
    ASSERT_TRUE(w.waitFor("checkInPage"));
}

void voidOpenStays(Service& service, const char* user) {
    const Json records = service.control("GET", std::string("/records?username=") + user);
    for (const auto& record : records["data"])
        if (record["status"] == "open")
            service.control("POST", "/records/" + std::to_string(record["id"].get<qint64>()) + "/void");
}

// A stay of `user`'s on the service from `in` to `out`, as another device
// would have sent it. Answers the service's id.
qint64 stayOnTheService(Service& service, const QString& token, const QString& user, const QDateTime& in,
                        const QDateTime& out) {
    AppDatabase scratch(
        openConnectionAt(QDir::temp().filePath(QUuid::createUuid().toString(QUuid::Id128)), appDatabaseSchema()));
    test::Session device(scratch, service.url(), service.caFile(), token, user);
    Json body = Json::object();
    body["client_id"] = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    body["site_id"] = kSite.toStdString();
    body["method"] = "gps";
    body["check_in_at"] = in.toUTC().toString(Qt::ISODateWithMs).toStdString();
    const QString id = run(device.remote->checkIn(body));
    run(device.remote->checkOut(out, id));
    const QString path = run(scratch.path());
    run(scratch.close());
    QFile::remove(path);
    return id.toLongLong();
}

}  // namespace

// With the service out of reach, the worker is told the check-in and the
// check-out were recorded (they were, on the device), and the failed
// request's message does not bury the notice.
TEST(OfflineNotice, ACheckInAndCheckOutKeptOnTheDeviceAreAnnounced) {
    Service service;
    ASSERT_TRUE(service.started()) << service.errors().toStdString();
    voidOpenStays(service, "luis");
    QTemporaryDir data;
    AppRoot root(settingsFor(service, data), std::make_shared<InMemorySecureStore>());
    ASSERT_TRUE(root.start());
    WindowDriver w(root.window());
    signIn(w, "luis");
    w.press("appCard_attendance");
    ASSERT_TRUE(w.waitFor("attendanceHomePage"));
    openCheckInPage(w, "Bodega Central");
    ASSERT_TRUE(w.waitFor("checkInButton"));

    service.offline(true);
    const struct {
        const char* button;
        const char* notice;
        const char* status;
    } steps[] = {{"checkInButton", "Check-in registrado", "En sitio"},
                 {"checkOutButton", "Check-out registrado", "Sin check-in"}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.button);
        ASSERT_TRUE(w.waitFor(step.button));
        ShownMessages messages(root.window());
        const QString notice = QString::fromUtf8(step.notice);
        w.press(step.button);
        ASSERT_TRUE(w.waitForText("snackBarText", notice, std::chrono::seconds(30))) << messages.all().toStdString();
        ASSERT_TRUE(waitUntil([&] { return w.text("statusText") == QString::fromUtf8(step.status); }));
        w.snapshot(step.button);
        // The notice stays its whole time: nothing replaces it early.
        ASSERT_TRUE(waitUntil([&] { return w.text("snackBarText") != notice; }, std::chrono::seconds(10)));
        const qsizetype at = messages.indexOf(notice);
        ASSERT_GE(at, 0);
        ASSERT_LT(at + 1, messages.shown.size());
        EXPECT_GE(messages.shown[at + 1].second - messages.shown[at].second, 3500) << messages.all().toStdString();
        // At most the failed request's own message came before it.
        EXPECT_LE(messages.connectionErrorsBefore(at), 1) << messages.all().toStdString();
    }
    service.offline(false);
}

TEST(UnsentEntries, ARefusedEntryShowsItsReasonIsSentAgainOrDismissedWithItsRecordKept) {
    Service service;
    ASSERT_TRUE(service.started()) << service.errors().toStdString();
    // Luis's own history lies before yesterday's evening: hours within the
    // last four never meet it.
    const auto [token, luis] = signIn(service.url(), service.caFile(), "luis");
    voidOpenStays(service, "luis");
    const QDateTime now = QDateTime::currentDateTime();

    // Two stays already on the service, recorded by another device, and on
    // this one two stays within them, not yet sent: both overlap.
    const qint64 first = stayOnTheService(service, token, luis, now.addSecs(-4 * 3600), now.addSecs(-3 * 3600));
    stayOnTheService(service, token, luis, now.addSecs(-2 * 3600), now.addSecs(-3600));
    QTemporaryDir data;
    QString retried, dismissed;
    {
        AppDatabase db(openConnectionAt(data.filePath(QStringLiteral("vx_go.sqlite")), appDatabaseSchema()));
        auto clock = std::make_shared<FakeClock>(now.addSecs(-210 * 60));
        test::Session device(db, service.url(), service.caFile(), token, luis, clock);
        service.offline(true);
        retried = device.checkIn().id;
        clock->set(now.addSecs(-200 * 60));
        device.checkOut(retried);
        clock->set(now.addSecs(-90 * 60));
        dismissed = device.checkIn().id;
        service.offline(false);
        run(db.close());
    }

    AppRoot root(settingsFor(service, data), std::make_shared<InMemorySecureStore>());
    ASSERT_TRUE(root.start());
    WindowDriver w(root.window());
    signIn(w, "luis");
    w.press("appCard_attendance");
    ASSERT_TRUE(w.waitFor("attendanceHomePage"));

    // Refused three times over a few seconds: the home says so.
    ASSERT_TRUE(waitUntil([&] { return w.text("unsentBannerText").contains(QStringLiteral("2 rechazados")); },
                          std::chrono::seconds(40)))
        << w.text("unsentBannerText").toStdString();
    EXPECT_EQ(w.text("unsentBannerText"), QStringLiteral("3 registros sin enviar · 2 rechazados"));
    w.press("unsentBanner");
    ASSERT_TRUE(w.waitFor("unsentEntriesPage"));
    ASSERT_TRUE(waitUntil([&] { return w.texts("unsentEntry").size() == 3; }));
    EXPECT_EQ(w.texts("unsentState"),
              (QStringList{QStringLiteral("Rechazado"), QStringLiteral("En espera"), QStringLiteral("Rechazado")}));
    EXPECT_EQ(w.texts("unsentKind"),
              (QStringList{QStringLiteral("Check-in"), QStringLiteral("Check-out"), QStringLiteral("Check-in")}));
    const QString overlap = QStringLiteral("Motivo: Estas horas se superponen con otra entrada registrada");
    EXPECT_EQ(w.texts("unsentReason"), (QStringList{overlap, overlap}));
    w.snapshot("unsent-1-refused");

    // Saved for the supervisor: the record, its times and the reason.
    w.press("saveReportButton");
    ASSERT_TRUE(waitUntil([&] { return w.text("snackBarText").startsWith(QStringLiteral("Guardado en ")); }));
    const QStringList saved = QDir(data.path()).entryList({QStringLiteral("vorlantix-sin-enviar-*.txt")});
    ASSERT_EQ(saved.size(), 1);
    QFile report(data.filePath(saved.front()));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(report.readAll());
    EXPECT_TRUE(text.contains(retried) && text.contains(dismissed)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Motivo: Estas horas se superponen con otra entrada registrada")));

    // The stay the first one overlapped turns out to be a mistake: once it
    // is voided, "Reintentar" sends the first check-in again, and its
    // check-out follows.
    service.control("POST", "/records/" + std::to_string(first) + "/void");
    const auto cards = [&] {
        QList<QQuickItem*> found;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (!item || !item->isVisible()) return;
            if (item->objectName() == QStringLiteral("unsentEntry")) found << item;
            for (auto* child : item->childItems()) walk(child);
        };
        walk(w.window()->contentItem());
        std::sort(found.begin(), found.end(), [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
        return found;
    };
    ASSERT_EQ(cards().size(), 3);
    w.pressIn(cards().front(), "retryButton");
    ASSERT_TRUE(waitUntil([&] { return w.texts("unsentEntry").size() == 1; }, std::chrono::seconds(30)))
        << w.texts("unsentState").join(',').toStdString();
    const Json sent = service.records(retried);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["status"], "closed");

    // The second is dismissed after reading why: it leaves the outbox and
    // its record stays on the device, marked as not sent.
    ASSERT_EQ(cards().size(), 1);
    w.pressIn(cards().front(), "dismissButton");
    ASSERT_TRUE(w.waitFor("dismissDialog"));
    w.press("confirmDismissButton");
    ASSERT_TRUE(w.waitFor("unsentEntriesPage"));
    ASSERT_TRUE(waitUntil([&] { return w.texts("unsentEntry").isEmpty(); }));
    EXPECT_TRUE(service.records(dismissed).empty());
    ASSERT_TRUE(w.waitGone("dismissDialog"));
    w.snapshot("unsent-3-dismissed");
    w.key(Qt::Key_Escape);
    ASSERT_TRUE(w.waitFor("attendanceHomePage"));
    const bool marked = waitUntil([&] { return w.texts("syncedLabel").contains(QStringLiteral("No enviado")); });
    w.snapshot("unsent-2-home");
    ASSERT_TRUE(marked) << w.texts("syncedLabel").join(',').toStdString() << " / " << w.texts("checkInTime").join(',').toStdString();
    EXPECT_TRUE(w.waitGone("unsentBanner"));
    w.snapshot("unsent-2-home");
}

#else

// Built without the reference service: said as a skip, not passed in silence.
TEST(OfflineNotice, ACheckInAndCheckOutKeptOnTheDeviceAreAnnounced) { GTEST_SKIP() << "built without the reference service"; }
TEST(UnsentEntries, ARefusedEntryShowsItsReasonIsSentAgainOrDismissedWithItsRecordKept) { GTEST_SKIP() << "built without the reference service"; }

#endif
