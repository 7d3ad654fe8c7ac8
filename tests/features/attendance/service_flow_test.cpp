// The attendance stack against the reference service, in-process on free
// ports: sites and points as the service sends them, check-in by GPS inside
// and outside a geofence, by QR with a code from the shared secret, and the
// offline queue, whose entries the service then accepts as they are.

#include "attendance_test_support.h"
#include "app/database_schema.h"
#include "core/database/app_database.h"
#include "core/network/json_read.h"
#include "core/platform/settings.h"
#include "features/attendance/attendance_stack.h"
#include "features/attendance/data/attendance_record_model.h"
#include "features/attendance/data/attendance_repository_impl.h"
#include "features/attendance/data/geofence_status_api.h"
#include "features/attendance/data/site_repository_impl.h"
#include "features/attendance/presentation/attendance_bloc.h"
#include "features/attendance/presentation/site_bloc.h"
#include "service_fixture.h"

#include <QMessageAuthenticationCode>
#include <QTemporaryDir>

using namespace vxgo;
using namespace vxgo::test;

namespace {

// Compared whole against the error state, so any change to the app's wording, accents included,
// fails the GPS test.
const QString kOutside = QStringLiteral(
    "Estás fuera de la cobertura de los puntos de registro. Si crees que esto es un error, contacta a tu supervisor.");

// Joins the app's attendance stack to a running service, with a database file on disk and the
// session values in memory. Tests add an event to a bloc, settle it, then read the state it ended
// in; recordsOnService asks the service directly, so a claim by the app can be checked against
// what really arrived.
class AgainstService : public vxgo::service::testing::ServiceFixture {
protected:
    // The base SetUp has to run first, because login and service_ depend on it. The token and
    // tenant are stored before the client that shares the store is built, and the stack comes last
    // since it takes both the database and the client.
    void SetUp() override {
        ServiceFixture::SetUp();
        _store = std::make_shared<InMemorySecureStore>();
        run(_store->write(QStringLiteral("access_token"), QString::fromStdString(login("ana"))));
        run(_store->write(QStringLiteral("tenant_id"), QStringLiteral("1")));
        client = serviceClient(QString::fromStdString(service_->base_url()), _store,
                               QString::fromStdString(service_->ca_file().string()));
        // GoogleTest builds a new fixture object for each test, so each one gets its own directory
        // and starts with an empty database.
        db = std::make_unique<AppDatabase>(
            openConnectionAt(_dir.filePath(QStringLiteral("vx_go.sqlite")), appDatabaseSchema()));
        stack = buildAttendanceStack(*db, client, QStringLiteral("1"));
    }

    // Takes things down in the reverse order of SetUp. The stack was built on a reference to the
    // database, so it is closed, given time for its handlers and refreshes to finish, and dropped
    // before the database goes.
    void TearDown() override {
        stack.close();
        waitUntil([this] {
            return stack.siteRepository->refreshesRunning() == 0 &&
                   stack.checkInPointRepository->refreshesRunning() == 0 &&
                   stack.attendanceBloc->runningHandlers() == 0 && stack.siteBloc->runningHandlers() == 0;
        });
        stack = {};
        // Dropping the client closes its kept-alive connections, which the
        // service would otherwise wait out when it stops.
        client.reset();
        QCoreApplication::processEvents();
        run(db->close());
        db.reset();
        ServiceFixture::TearDown();
    }

    // A fatal assertion needs a function returning void, and it leaves only that function: after a
    // timeout the calling test still goes on to its next line.
    template <class B>
    void settle(const std::shared_ptr<B>& bloc) {
        ASSERT_TRUE(waitUntil([&] { return bloc->runningHandlers() == 0; }));
    }

    // Serves check-outs as well, since both end in AttendanceSuccess. The record is returned by
    // value, so it stays usable after a later event replaces the bloc's state. On any other state
    // the test is marked failed and an empty record comes back, which is why callers assert
    // optional fields before dereferencing them.
    AttendanceRecord checkIn(AttendanceEvent event) {
        stack.attendanceBloc->add(std::move(event));
        settle(stack.attendanceBloc);
        const auto* success = std::get_if<AttendanceSuccess>(&stack.attendanceBloc->state());
        if (!success) {
            const auto* error = std::get_if<AttendanceError>(&stack.attendanceBloc->state());
            ADD_FAILURE() << "no success: " << (error ? error->message.toStdString() : "other state");
            return {};
        }
        return success->record;
    }

    // The code the QR host shows now: HMAC-SHA-256 of the 10-second step
    // number in decimal, keyed with the shared secret's bytes.
    QString currentQrCode() const {
        // Integer division drops the remainder: 1700000010000 ms and 1700000019999 ms both give
        // step 170000001, and one millisecond later it is 170000002. The time is the fixture's
        // clock_, not the system's.
        const qint64 step = clock_.ms.load() / 1000 / 10;
        // The message comes first and the key second; both are byte arrays, so swapping them would
        // still compile and give a different code.
        return QString::fromLatin1(QMessageAuthenticationCode::hash(QByteArray::number(step),
                                                                    QByteArray(Settings::kDefaultQrSecret),
                                                                    QCryptographicHash::Sha256)
                                       .toHex());
    }

    // Counts by the id the app gave the record locally, which it sends as client_id. The control
    // path still answers while the offline fault is on, and the offline test relies on that.
    int recordsOnService(const QString& clientId) {
        return control_get("/records?client_id=" + clientId.toStdString()).body["count"].get<int>();
    }

    void goOffline(bool offline) {
        ASSERT_EQ(control_put("/faults", {{"offline", offline}}).status, 200);
    }

    // No fence coordinates are passed in here, so a verdict of inside or outside has to be reached
    // from the site's id.
    static Site site(const char* id) { return Site{QString::fromLatin1(id), QStringLiteral("1"), {}, {}, {}, false}; }

    // Members are destroyed in reverse order, so the directory, declared first, is removed only
    // after the database and the stack are gone.
    QTemporaryDir _dir;
    std::shared_ptr<InMemorySecureStore> _store;
    std::shared_ptr<HttpClient> client;
    std::unique_ptr<AppDatabase> db;
    AttendanceStack stack;
};

}  // namespace

TEST_F(AgainstService, SitesAndPointsAsTheServiceSendsThem) {
    stack.siteBloc->add(SiteLoadRequested{});
    settle(stack.siteBloc);
    // Points into the bloc's own state, so the sites are copied into a map before anything else
    // happens.
    const auto* loaded = std::get_if<SiteLoaded>(&stack.siteBloc->state());
    ASSERT_TRUE(loaded);
    QMap<QString, Site> byId;
    for (const auto& s : loaded->sites) byId.insert(s.id, s);
    // Keying by id means this counts distinct sites. It also guards the lookups below, where
    // operator[] would quietly insert an empty site for a missing id.
    ASSERT_EQ(byId.size(), 4);
    EXPECT_EQ(byId[QStringLiteral("7")].geofence, Geofence::circle({4.6, -74.08}, 150.0));
    const auto* polygon = byId[QStringLiteral("obra-norte")].geofence.as<GeofencePolygon>();
    ASSERT_TRUE(polygon);
    EXPECT_EQ(polygon->points.size(), 5);  // the outer ring with its closing point; the hole ignored
    EXPECT_EQ(byId[QStringLiteral("12")].geofence, Geofence::circle({4.6486, -74.0636}, 80.0));
    EXPECT_TRUE(byId[QStringLiteral("12")].faceVerificationRequired);
    EXPECT_TRUE(byId[QStringLiteral("15")].geofence.isNone());
    EXPECT_FALSE(byId[QStringLiteral("15")].address.has_value());

    // What is cached reads back equal.
    const auto cached = run(stack.siteRepository->getSites());
    ASSERT_FALSE(cached.isFailure());
    for (const auto& s : cached.value()) EXPECT_EQ(s, byId[s.id]) << s.id.toStdString();

    stack.checkInPointBloc->add(CheckInPointLoadRequested{QStringLiteral("7")});
    settle(stack.checkInPointBloc);
    const auto* points = std::get_if<CheckInPointLoaded>(&stack.checkInPointBloc->state());
    ASSERT_TRUE(points);
    ASSERT_EQ(points->points.size(), 2);
    for (const auto& p : points->points) EXPECT_EQ(p.radiusMeters, 50) << p.id.toStdString();

    stack.checkInPointBloc->add(CheckInPointLoadRequested{QStringLiteral("obra-norte")});
    settle(stack.checkInPointBloc);
    // value(0) gives a default point when the list is empty, so the comparison fails instead of
    // reading out of range.
    EXPECT_EQ(std::get<CheckInPointLoaded>(stack.checkInPointBloc->state()).points.value(0).radiusMeters, 35);
}

TEST_F(AgainstService, GeofenceVerdict) {
    GeofenceStatusApi api(client);
    const auto inside = run(api.check(QStringLiteral("obra-norte"), 4.6962, -74.0448));
    ASSERT_TRUE(inside);
    EXPECT_TRUE(inside->inside);
    EXPECT_TRUE(inside->hasGeofences);
    EXPECT_EQ(inside->geofenceName, std::optional(QStringLiteral("Perímetro Torre Norte")));
    // This point lies in the polygon's hole. The cached site keeps only the outer ring, so the
    // service's answer is what tells the hole from the rest of the site.
    const auto hole = run(api.check(QStringLiteral("obra-norte"), 4.6967, -74.0441));
    ASSERT_TRUE(hole);
    EXPECT_FALSE(hole->inside);
    // A site without a fence also reports not inside; hasGeofences is what separates it from a
    // position outside a real fence.
    EXPECT_EQ(run(api.check(QStringLiteral("15"), 4.6, -74.0)), (GeofenceStatus{false, false, std::nullopt}));
}

TEST_F(AgainstService, GpsInsideOutsideAndQr) {
    const QString user = QStringLiteral("1");  // ana's id is not needed by the service: it reads the token
    // About 0.1 degrees of latitude and 0.12 of longitude from the centre of site 7, roughly 17 km
    // against a radius of 150 m.
    stack.attendanceBloc->add(AttendanceCheckInWithGpsRequested{site("7"), std::nullopt, user, QStringLiteral("1"),
                                                                4.70, -74.20, std::nullopt, std::nullopt});
    settle(stack.attendanceBloc);
    EXPECT_EQ(stack.attendanceBloc->state(), AttendanceState(AttendanceError{kOutside}));
    // A refused check-in must leave no local row behind.
    EXPECT_TRUE(run(db->table<AttendanceRecordsTable>().select()).isEmpty());

    // 0.0001 degrees off the centre on both axes is about 16 m, well within the 150 m circle.
    const auto gps = checkIn(AttendanceCheckInWithGpsRequested{site("7"), std::nullopt, user, QStringLiteral("1"),
                                                               4.6001, -74.0801, std::nullopt, std::nullopt});
    EXPECT_TRUE(gps.isSynced);
    ASSERT_TRUE(gps.remoteId);
    EXPECT_EQ(recordsOnService(gps.id), 1);

    // A second stay while this one is open is refused by the service.
    stack.attendanceBloc->add(AttendanceCheckInWithGpsRequested{site("12"), std::nullopt, user, QStringLiteral("1"),
                                                                4.6486, -74.0636, std::nullopt, std::nullopt});
    settle(stack.attendanceBloc);
    EXPECT_EQ(stack.attendanceBloc->state(),
              AttendanceState(AttendanceError{QStringLiteral("Tienes una entrada abierta. Haz check-out antes de iniciar otra.")}));

    // Check-out is local first; the engine then sends the moment its entry
    // holds (the table keeps whole seconds, the entry milliseconds).
    const auto out = checkIn(AttendanceCheckOutRequested{gps.id});
    ASSERT_TRUE(out.checkOutAt);
    const auto entries = run(db->outboxTable.select(OutboxTable::operation.equals(QStringLiteral("check_out"))));
    ASSERT_EQ(entries.size(), 1);
    const Json payload = Json::parse(entries[0].payload.toStdString());
    // The test sends the check-out itself, addressed by the service's id. Without it the service
    // would still hold the first stay open and refuse the QR check-in that follows.
    run(stack.attendanceRemote->checkOut(parseIsoDateTime(QString::fromStdString(payload["check_out_at"])),
                                         *gps.remoteId));

    const auto qr = checkIn(AttendanceCheckInWithQrRequested{QStringLiteral("7"), QStringLiteral("101"), user,
                                                             QStringLiteral("1"), currentQrCode()});
    EXPECT_TRUE(qr.isSynced);
    EXPECT_EQ(qr.method, CheckInMethod::qr);
    EXPECT_EQ(recordsOnService(qr.id), 1);

    // Two stays now exist for site 7. The lookup must pass over the closed GPS one and return the
    // QR record, equal in every compared field.
    stack.attendanceBloc->add(AttendanceActiveRecordRequested{QStringLiteral("7"), user});
    settle(stack.attendanceBloc);
    EXPECT_EQ(stack.attendanceBloc->state(), AttendanceState(AttendanceLoaded{qr}));
}

TEST_F(AgainstService, OfflineCheckInIsQueuedAndTheServiceTakesItsEntriesAsTheyAre) {
    const QString user = QStringLiteral("1");
    goOffline(true);
    const auto queued = checkIn(AttendanceCheckInWithGpsRequested{site("obra-norte"), std::nullopt, user,
                                                                  QStringLiteral("1"), 4.6962, -74.0448, std::nullopt,
                                                                  std::nullopt});
    EXPECT_FALSE(queued.isSynced);
    // The stay has no id from the service yet, so the check-out is addressed by the local one.
    const auto out = checkIn(AttendanceCheckOutRequested{queued.id});
    EXPECT_TRUE(out.checkOutAt);

    // History while offline: the local records.
    stack.historyBloc->add(AttendanceHistoryLoadRequested{user, queued.checkInAt.addDays(-1), queued.checkInAt.addDays(1)});
    settle(stack.historyBloc);
    // One record, not two: the check-out updates the queued stay rather than adding a row.
    EXPECT_EQ(stack.historyBloc->state(), AttendanceHistoryState(AttendanceHistoryLoaded{{out}}));

    // Ordering by id gives the order of queueing. Replay depends on it, because the check-out
    // needs the remote id that the check-in returns.
    const auto entries = run(db->outboxTable.select(std::nullopt, {OutboxTable::id.asc()}));
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].operation, QStringLiteral("check_in"));
    EXPECT_EQ(entries[1].operation, QStringLiteral("check_out"));
    EXPECT_EQ(recordsOnService(queued.id), 0);

    // Back online, the entries replayed as the engine does.
    goOffline(false);
    const Json checkInPayload = Json::parse(entries[0].payload.toStdString());
    EXPECT_EQ(QString::fromStdString(checkInPayload["client_id"]), queued.id);
    const QString remoteId = run(stack.attendanceRemote->checkIn(checkInPayload));
    EXPECT_EQ(run(stack.attendanceRemote->checkIn(checkInPayload)), remoteId);  // a replay is the same record
    const Json checkOutPayload = Json::parse(entries[1].payload.toStdString());
    const QDateTime checkOutAt = parseIsoDateTime(QString::fromStdString(checkOutPayload["check_out_at"]));
    run(stack.attendanceRemote->checkOut(checkOutAt, remoteId));
    // Still one record after the check-in was sent twice under the same client_id.
    EXPECT_EQ(recordsOnService(queued.id), 1);

    // The service's history now lists the stay, closed.
    const auto history = run(stack.attendanceRemote->getMyRecords(queued.checkInAt.addSecs(-1),
                                                                  queued.checkInAt.addSecs(1), 200));
    ASSERT_EQ(history.size(), 1u);
    const auto record = AttendanceRecordModel::fromJson(history[0]);
    // A record parsed from the service carries the service's id, not the local one it was queued
    // under.
    EXPECT_EQ(record.id, remoteId);
    // The service must return the queued moment to the millisecond, while the local record is
    // compared by whole seconds: 10:00:05.320 and 10:00:05.000 would count as equal there.
    EXPECT_EQ(record.checkOutAt, checkOutAt);
    EXPECT_EQ(record.checkOutAt->toSecsSinceEpoch(), out.checkOutAt->toSecsSinceEpoch());
}
