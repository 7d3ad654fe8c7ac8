// One worker signs out while the sync engine is sending their queued
// stays, and another signs in on the same device: nothing of the first
// session's goes out after it ended, nothing is sent as the second user's,
// and a late 401 meant for the first session signs nobody out.

#include "app/app_root.h"
#include "app/signed_in_app.h"
#include "app/window_driver.h"
#include "app/database_schema.h"
#include "core/database/app_database.h"
#include "core/platform/in_memory_secure_store.h"
#include "features/auth/presentation/auth_bloc.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vxgo;
using namespace vxgo::test;

#ifdef VXGO_SERVICE_BINARY

// The sync fixture starts the reference service.
#include "core/sync/sync_fixture.h"

namespace {

constexpr const char* kCheckInPath = "/api/v1/attendance/records/check-in";
const std::string kCheckInRoute = "POST /api/v1/attendance/records/check-in";
const std::string kCheckOutRoute = "POST /api/v1/attendance/records/check-out";

int attendanceWrites(Service& service) {
    return service.requests(kCheckInRoute) + service.requests(kCheckOutRoute);
}

// Three of `user`'s entries queued on the device in `dataDir`: a stay
// checked in and out, and a later check-in. Answers their record ids.
QStringList queueThreeEntries(Service& service, const QString& dataDir, const QString& token, const QString& user) {
    AppDatabase db(openConnectionAt(dataDir + QStringLiteral("/vx_go.sqlite"), appDatabaseSchema()));
    const QDateTime now = QDateTime::currentDateTime();
    auto clock = std::make_shared<FakeClock>(now.addSecs(-3 * 3600));
    QStringList ids;
    {
        test::Session device(db, service.url(), service.caFile(), token, user, clock);
        service.offline(true);
        ids << device.checkIn().id;
        clock->set(now.addSecs(-2 * 3600));
        device.checkOut(ids.front());
        clock->set(now.addSecs(-3600));
        ids << device.checkIn().id;
        service.offline(false);
    }
    EXPECT_EQ(run(db.outboxTable.count()), 3);
    run(db.close());
    return ids;
}

}  // namespace

TEST(SessionHandover, ASignOutDuringAPassSendsNothingMoreAndALate401SignsTheNextUserOut) {
    const struct {
        const char* name;
        Json faults;
        bool accepted;
    } cases[] = {
        {"the answer is accepted", Json::object(), true},
        {"the answer is a 401", {{"fail_status", 401}, {"fail_path", kCheckInPath}}, false},
    };
    Service service;
    ASSERT_TRUE(service.started()) << service.errors().toStdString();
    const auto [anaToken, ana] = signIn(service.url(), service.caFile(), "ana");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.reset();
        service.control("POST", "/requests/reset");
        QTemporaryDir data;
        const QStringList queued = queueThreeEntries(service, data.path(), anaToken, ana);
        const auto luisRecords = service.control("GET", "/records?username=luis")["count"];
        {
            Settings settings;
            settings.serviceUrl = QUrl(service.url());
            settings.caFile = service.caFile();
            settings.dataDir = data.path();
            AppRoot root(settings, std::make_shared<InMemorySecureStore>());
            ASSERT_TRUE(root.start());
            WindowDriver w(root.window());

            // The check-ins and check-outs answer slowly; signing in does not.
            Json slow = c.faults;
            slow["latency_ms"] = 5000;
            slow["latency_path"] = "/api/v1/attendance/records/*";
            service.faults(slow);
            ASSERT_TRUE(w.signIn(QStringLiteral("brisano"), QStringLiteral("ana"), QStringLiteral("demo1234")));
            ASSERT_NE(root.signedInApp(), nullptr);
            const std::shared_ptr<SyncEngine> anasEngine = root.signedInApp()->syncEngine();
            ASSERT_TRUE(waitUntil([&] { return attendanceWrites(service) == 1; }));

            // Ana leaves while her first entry is on its way; Luis signs in
            // before its answer comes.
            w.press("signOutButton");
            ASSERT_TRUE(w.waitFor("loginPage"));
            w.type("usernameField", QStringLiteral("luis"));
            w.type("passwordField", QStringLiteral("demo1234"));
            w.press("signInButton");
            ASSERT_TRUE(w.waitFor("appLauncherPage"));
            EXPECT_TRUE(anasEngine->isRunning()) << "the answer came before Luis signed in: the test proves nothing";

            // Her pass ends with that answer: the rest of her entries wait
            // for her next session.
            ASSERT_TRUE(waitUntil([&] { return !anasEngine->isRunning(); }, std::chrono::seconds(30)));
            EXPECT_EQ(attendanceWrites(service), 1);
            EXPECT_EQ(service.control("GET", "/records?username=ana&client_id=" + queued.front().toStdString())["data"]
                          .size(),
                      c.accepted ? 1u : 0u);
            EXPECT_TRUE(service.records(queued.back()).empty());
            EXPECT_EQ(service.control("GET", "/records?username=luis")["count"], luisRecords) << "none as Luis's";

            // Luis is still signed in, his launcher on screen.
            EXPECT_FALSE(waitUntil([&] { return !std::holds_alternative<AuthAuthenticated>(root.authBloc()->state()); },
                                   std::chrono::seconds(2)));
            const auto* luis = std::get_if<AuthAuthenticated>(&root.authBloc()->state());
            ASSERT_NE(luis, nullptr);
            EXPECT_EQ(luis->session.username, QStringLiteral("luis"));
            EXPECT_NE(w.find("appLauncherPage"), nullptr);
            service.reset();
        }

        // What the first request brought back is recorded on Ana's rows.
        AppDatabase db(openConnectionAt(data.filePath(QStringLiteral("vx_go.sqlite")), appDatabaseSchema()));
        EXPECT_EQ(run(db.outboxTable.count()), c.accepted ? 2 : 3);
        const auto first =
            run(db.table<AttendanceRecordsTable>().getSingle(AttendanceRecordsTable::id.equals(queued.front())));
        EXPECT_EQ(first.remoteId.has_value(), c.accepted);
        run(db.close());
        for (const auto& id : queued)
            for (const auto& record : service.records(id))
                service.control("POST", "/records/" + std::to_string(record["id"].get<qint64>()) + "/void");
    }
}

#else

// Built without the reference service: said as a skip, not passed in silence.
TEST(SessionHandover, ASignOutDuringAPassSendsNothingMoreAndALate401SignsTheNextUserOut) { GTEST_SKIP() << "built without the reference service"; }

#endif
