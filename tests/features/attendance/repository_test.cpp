// Repositories and state machines over real SQLite files and a real HTTP
// server on loopback.

#include "attendance_test_support.h"
#include "support/database_fixture.h"
#include "core/network/json_read.h"
#include "core/platform/clock.h"
#include "features/attendance/attendance_stack.h"
#include "features/attendance/data/attendance_repository_impl.h"
#include "features/attendance/data/site_model.h"
#include "features/attendance/data/site_repository_impl.h"
#include "features/attendance/presentation/attendance_bloc.h"
#include "features/attendance/presentation/site_bloc.h"
#include "support/stub_server.h"

using namespace vxgo;
using namespace vxgo::test;

namespace {

const std::string kSites = "/api/v1/attendance/sites/mine";
const std::string kPoints7 = "/api/v1/attendance/sites/7/check-in-points";
const std::string kCheckIn = "/api/v1/attendance/records/check-in";
const std::string kMine = "/api/v1/attendance/records/mine";
const QString kOutside = QStringLiteral(
    "Estás fuera de la cobertura de los puntos de registro. Si crees que esto es un error, contacta a tu supervisor.");
const QString kTenant = QStringLiteral("1");
const QString kUser = QStringLiteral("42");

// 2024-05-01T13:26:40Z, read once per check-in.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'714'570'000).addMSecs(250);

// Adds a stub server and a fake clock to the database fixture. The repositories built by the
// helpers below share that database and clock, so a test can write through one and read through
// another.
class RepositoryTest : public DatabaseTest {
protected:
    StubServer server;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(kNow);
    // Counts the ids handed out in this test, across the repositories it builds. Tests predict ids
    // from it and check how many were drawn.
    int uuids = 0;

    // The counter is padded with zeros to twelve digits, so the first id ends in 000000000001. The
    // returned function keeps a pointer to the fixture, so a repository must not use it after the
    // fixture is gone.
    AttendanceRepositoryImpl::UuidGenerator uuid() {
        return [this] { return QStringLiteral("00000000-0000-4000-8000-%1").arg(++uuids, 12, 10, QLatin1Char('0')); };
    }

    // Each call builds a new repository over the same tables; only the origin differs. The clock
    // goes to both the local source and the repository, so advancing it moves both.
    std::shared_ptr<AttendanceRepositoryImpl> attendance(const QString& origin) {
        return std::make_shared<AttendanceRepositoryImpl>(
            std::make_shared<AttendanceLocalDatasource>(db(), clock),
            std::make_shared<AttendanceRemoteDatasourceImpl>(serviceClient(origin)), uuid(), clock);
    }
    std::shared_ptr<AttendanceRepositoryImpl> online() { return attendance(server.origin()); }
    // Nothing can be reached at this origin, which makes requests fail as connection errors and
    // not as an answer with an error status.
    std::shared_ptr<AttendanceRepositoryImpl> offline() { return attendance(unreachableOrigin()); }

    // The tenant is fixed for the life of the repository and decides which cached rows it works
    // on.
    std::shared_ptr<SiteRepositoryImpl> sites(const QString& origin, const QString& tenant = kTenant) {
        return std::make_shared<SiteRepositoryImpl>(
            std::make_shared<SiteLocalDatasource>(db()),
            std::make_shared<SiteRemoteDatasourceImpl>(serviceClient(origin)), tenant);
    }
    std::shared_ptr<CheckInPointRepositoryImpl> points(const QString& origin) {
        return std::make_shared<CheckInPointRepositoryImpl>(
            std::make_shared<CheckInPointLocalDatasource>(db()),
            std::make_shared<CheckInPointRemoteDatasourceImpl>(serviceClient(origin)), kTenant);
    }

    // Sorted by ascending id, so the first entry is the one queued first.
    QList<OutboxTableData> outbox() { return run(db().outboxTable.select(std::nullopt, {OutboxTable::id.asc()})); }
    QList<AttendanceRecordsTableData> records() { return run(db().table<AttendanceRecordsTable>().select()); }

    // The list is taken by value because its items are changed: site() fills in kTenant, and this
    // puts the wanted tenant over it before the rows replace that tenant's cache.
    void cacheSites(QList<Site> list, const QString& tenant = kTenant) {
        QList<SitesTableCompanion> rows;
        for (auto& s : list) {
            s.tenantId = tenant;
            rows.append(SiteModel::toCompanion(s));
        }
        run(SiteLocalDatasource(db()).replaceAll(tenant, rows));
    }
    // The name is decoded as UTF-8 because names such as "Almacén" have accents; ids in these
    // tests are plain ASCII.
    static Site site(const char* id, const char* name) {
        return Site{QString::fromLatin1(id), kTenant, QString::fromUtf8(name), std::nullopt, Geofence::none(), false};
    }
    // Keeps the order of the list, so comparing the result checks sorting as well as content.
    static QStringList ids(const auto& list) {
        QStringList out;
        for (const auto& x : list) out << x.id;
        return out;
    }
};

// Returns a reference into the result, which is valid only as long as that result lives. Callers
// that pass a temporary must copy the value within the same statement, as "const auto record =
// valueOf(...)" does.
template <class T>
const T& valueOf(const Result<T>& r) {
    // ADD_FAILURE is used because the ASSERT macros return without a value and so cannot stand in
    // a function that returns one.
    if (r.isFailure()) ADD_FAILURE() << "failure: " << r.failure().message().toStdString();
    return r.value();
}

}  // namespace

// ---- check-in ------------------------------------------------------------------

TEST_F(RepositoryTest, OnlineGpsCheckInSendsThePayloadAndStoresASyncedRecord) {
    server.answer(kCheckIn, 201, R"({"data": {"id": 981}})");
    const auto record = valueOf(run(online()->checkIn({.checkInPointId = QStringLiteral("101"),
                                                       .method = CheckInMethod::gps,
                                                       .siteId = QStringLiteral("7"),
                                                       .tenantId = kTenant,
                                                       .userId = kUser,
                                                       .lat = 4.6001,
                                                       .lng = -74.0801})));
    // The comparison is on the exact text, so it fixes the member order too, including "lon"
    // before "lat". The time sent keeps its 250 milliseconds.
    EXPECT_EQ(server.last().body,
              R"({"client_id":"00000000-0000-4000-8000-000000000001","site_id":"7","check_in_point_id":"101",)"
              R"("method":"gps","check_in_at":"2024-05-01T13:26:40.250Z","location":{"lon":-74.0801,"lat":4.6001}})");
    // The record's own id is the client_id that was sent. The service's id, 981, is kept apart as
    // remoteId.
    EXPECT_EQ(record.id, QStringLiteral("00000000-0000-4000-8000-000000000001"));
    EXPECT_EQ(record.remoteId, std::optional(QStringLiteral("981")));
    EXPECT_TRUE(record.isSynced);
    EXPECT_EQ(record.checkInAt, kNow.addMSecs(-250));  // whole seconds in the table
    EXPECT_EQ(record.checkInLat, std::optional(4.6001));
    EXPECT_EQ(record.method, CheckInMethod::gps);
    // A check-in the service accepted leaves nothing to send later.
    EXPECT_TRUE(outbox().isEmpty());
    EXPECT_EQ(records().size(), 1);
}

TEST_F(RepositoryTest, QrCheckInWithoutPositionAndCheckInWithoutPoint) {
    server.answer(kCheckIn, 201, R"({"data": {"id": 982}})");
    const auto qr = valueOf(run(online()->checkIn({.checkInPointId = QStringLiteral("201"),
                                                   .method = CheckInMethod::qr,
                                                   .siteId = QStringLiteral("obra-norte"),
                                                   .tenantId = kTenant,
                                                   .userId = kUser,
                                                   .qrToken = QStringLiteral("ab12")})));
    const auto sent = Json::parse(server.last().body);
    // The method has two spellings: "qr_code" on the wire and "qr" in the local table.
    EXPECT_EQ(sent["method"], "qr_code");
    EXPECT_EQ(sent["qr_token"], "ab12");
    // With no coordinates in the request the location member is left out, and the stored record
    // has no latitude either.
    EXPECT_FALSE(sent.contains("location"));
    EXPECT_EQ(qr.method, CheckInMethod::qr);
    EXPECT_EQ(records()[0].method, QStringLiteral("qr"));
    EXPECT_FALSE(qr.checkInLat.has_value());

    // The opposite case: a position but neither a point nor a token.
    valueOf(run(online()->checkIn({.method = CheckInMethod::gps,
                                   .siteId = QStringLiteral("15"),
                                   .tenantId = kTenant,
                                   .userId = kUser,
                                   .lat = 1.0,
                                   .lng = 2.0})));
    const auto plain = Json::parse(server.last().body);
    EXPECT_FALSE(plain.contains("check_in_point_id"));  // absent, not null
    EXPECT_FALSE(plain.contains("qr_token"));
}

TEST_F(RepositoryTest, RefusedCheckInsStoreNothing) {
    struct Case {
        int status;
        const char* body;
        Failure expected;
    };
    // The 409 row has a code without a special text and still gives the open-entry message. The
    // 401 row becomes an AuthFailure with a fixed text. In the last row the service answers 201,
    // but without an id the check-in counts as failed.
    const Case cases[] = {
        {422, R"({"message": "x", "code": "ERR_OUTSIDE_GEOFENCE"})", ServerFailure{kOutside}},
        {409, R"({"code": "ERR_OPEN_RECORD"})",
         ServerFailure{QStringLiteral("Tienes una entrada abierta. Haz check-out antes de iniciar otra.")}},
        {401, R"({"message": "Token vencido"})", AuthFailure{QStringLiteral("Sesión expirada")}},
        {500, R"({"message": "Base de datos caída"})", ServerFailure{QStringLiteral("Base de datos caída")}},
        {201, R"({"data": {"client_id": "c"}})", ServerFailure{QStringLiteral("Respuesta de check-in sin id")}},
    };
    for (const auto& c : cases) {
        server.answer(kCheckIn, c.status, c.body);
        const auto result = run(online()->checkIn({.method = CheckInMethod::gps,
                                                   .siteId = QStringLiteral("7"),
                                                   .tenantId = kTenant,
                                                   .userId = kUser,
                                                   .lat = 0.0,
                                                   .lng = 0.0}));
        // The assertion comes first because the failure is read on the next line.
        ASSERT_TRUE(result.isFailure()) << c.status;
        EXPECT_EQ(result.failure(), c.expected) << c.status;
    }
    // Checked once after the loop, which covers the five cases together. An answer that refuses
    // the check-in is final: unlike a lost connection, it must not put the check-in in the outbox.
    EXPECT_TRUE(records().isEmpty());
    EXPECT_TRUE(outbox().isEmpty());
}

TEST_F(RepositoryTest, OfflineCheckInIsQueuedWithTheSamePayload) {
    const auto record = valueOf(run(offline()->checkIn({.checkInPointId = QStringLiteral("101"),
                                                        .method = CheckInMethod::gps,
                                                        .siteId = QStringLiteral("7"),
                                                        .tenantId = kTenant,
                                                        .userId = kUser,
                                                        .lat = 4.6001,
                                                        .lng = -74.0801})));
    // The check-in succeeds for the caller, and the missing remote id and sync flag tell that the
    // service has not seen it.
    EXPECT_FALSE(record.isSynced);
    EXPECT_FALSE(record.remoteId.has_value());
    const auto entries = outbox();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].operation, QStringLiteral("check_in"));
    // This is the same text the online test finds in the request body, with the original check-in
    // time. A later delivery therefore does not move the check-in to the moment of sending.
    EXPECT_EQ(entries[0].payload,
              QStringLiteral(R"({"client_id":"00000000-0000-4000-8000-000000000001","site_id":"7",)"
                             R"("check_in_point_id":"101","method":"gps","check_in_at":"2024-05-01T13:26:40.250Z",)"
                             R"("location":{"lon":-74.0801,"lat":4.6001}})"));
    // The client id ties the queued entry to the local record.
    EXPECT_EQ(QString::fromStdString(Json::parse(entries[0].payload.toStdString())["client_id"]), record.id);
}

TEST_F(RepositoryTest, OfflineCheckInThatCannotBeStoredIsACacheFailure) {
    // The trigger makes inserts into the outbox fail while the records table stays writable, so
    // the test reaches the point where just one of the two writes would work.
    run(db().customStatement(QStringLiteral(
        "CREATE TRIGGER no_outbox BEFORE INSERT ON outbox_table BEGIN SELECT RAISE(ABORT, 'disco lleno'); END")));
    const auto result = run(offline()->checkIn({.method = CheckInMethod::gps,
                                                .siteId = QStringLiteral("7"),
                                                .tenantId = kTenant,
                                                .userId = kUser,
                                                .lat = 0.0,
                                                .lng = 0.0}));
    ASSERT_TRUE(result.isFailure());
    EXPECT_TRUE(result.failure().is<CacheFailure>());
    // The database's own message is passed on within the failure.
    EXPECT_TRUE(result.failure().message().contains(QStringLiteral("disco lleno")));
    // The record and its outbox entry are kept together or not at all. A record left behind alone
    // would look like a pending check-in that nothing would send.
    EXPECT_TRUE(records().isEmpty());
}

TEST_F(RepositoryTest, FaceCheckIn) {
    server.answer(kCheckIn, 201, R"({"data": {"id": 990, "face_verified": true}})");
    const auto face = valueOf(run(online()->checkInWithFace({.siteId = QStringLiteral("12"),
                                                             .tenantId = kTenant,
                                                             .userId = kUser,
                                                             .lat = 4.6486,
                                                             .lng = -74.0636,
                                                             .selfieBase64 = QStringLiteral("c2VsZmll"),
                                                             .livenessPassed = true})));
    const auto sent = Json::parse(server.last().body);
    // The service is told "gps" for a face check-in as well; the selfie and the liveness flag are
    // what set it apart.
    EXPECT_EQ(sent["method"], "gps");
    EXPECT_EQ(sent["selfie_base64"], "c2VsZmll");
    EXPECT_EQ(sent["liveness_passed"], true);
    EXPECT_TRUE(sent.contains("location"));
    // The verification result comes from the answer, while livenessPassed comes from the request,
    // since the answer does not mention it. The score stays empty because the service sent none.
    EXPECT_EQ(face.faceVerified, std::optional(true));
    EXPECT_FALSE(face.faceMatchScore.has_value());
    EXPECT_EQ(face.livenessPassed, std::optional(true));
    EXPECT_TRUE(face.isSynced);

    // With no code in the body, the service's message is passed on unchanged.
    server.answer(kCheckIn, 422, R"({"message": "Rostro no reconocido"})");
    EXPECT_EQ(run(online()->checkInWithFace({.siteId = QStringLiteral("12"),
                                             .tenantId = kTenant,
                                             .userId = kUser,
                                             .lat = 0,
                                             .lng = 0,
                                             .selfieBase64 = QStringLiteral("x"),
                                             .livenessPassed = true}))
                  .failure(),
              Failure(ServerFailure{QStringLiteral("Rostro no reconocido")}));
    // A flag that is text instead of a boolean makes the answer unreadable. The repository turns
    // that into a ServerFailure, so the caller gets a result and not an exception. Just the kind
    // of failure is checked, not its text.
    server.answer(kCheckIn, 201, R"({"data": {"id": 991, "face_verified": "yes"}})");
    EXPECT_TRUE(run(online()->checkInWithFace({.siteId = QStringLiteral("12"),
                                               .tenantId = kTenant,
                                               .userId = kUser,
                                               .lat = 0,
                                               .lng = 0,
                                               .selfieBase64 = QStringLiteral("x"),
                                               .livenessPassed = true}))
                    .failure()
                    .is<ServerFailure>());
}

TEST_F(RepositoryTest, OfflineFaceCheckInBecomesAQueuedGpsCheckIn) {
    // The face attempt fails for lack of a connection, and the repository then makes a plain GPS
    // check-in from the same place and user.
    const auto record = valueOf(run(offline()->checkInWithFace({.checkInPointId = QStringLiteral("301"),
                                                                .siteId = QStringLiteral("12"),
                                                                .tenantId = kTenant,
                                                                .userId = kUser,
                                                                .lat = 4.6486,
                                                                .lng = -74.0636,
                                                                .selfieBase64 = QStringLiteral("c2VsZmll"),
                                                                .livenessPassed = true})));
    EXPECT_EQ(uuids, 2);  // the failed attempt's id is not reused
    EXPECT_EQ(record.id, QStringLiteral("00000000-0000-4000-8000-000000000002"));
    EXPECT_FALSE(record.isSynced);
    // The result of the liveness test is dropped along with the selfie, so the stored record does
    // not claim a face check that the service never made.
    EXPECT_FALSE(record.livenessPassed.has_value());
    const auto entries = outbox();
    ASSERT_EQ(entries.size(), 1);
    const auto payload = Json::parse(entries[0].payload.toStdString());
    EXPECT_EQ(payload["client_id"], "00000000-0000-4000-8000-000000000002");
    // The picture must not end up in the outbox table.
    EXPECT_FALSE(payload.contains("selfie_base64"));
    EXPECT_FALSE(payload.contains("liveness_passed"));
    EXPECT_EQ(payload["method"], "gps");
}

// ---- check-out, active record, history -------------------------------------------

TEST_F(RepositoryTest, CheckOutIsLocalFirstEvenWhileTheCheckInIsQueued) {
    auto repository = offline();
    const auto checkedIn = valueOf(run(repository->checkIn({.method = CheckInMethod::gps,
                                                            .siteId = QStringLiteral("7"),
                                                            .tenantId = kTenant,
                                                            .userId = kUser,
                                                            .lat = 1.0,
                                                            .lng = 2.0})));
    // The open stay is found by site and user, and the whole record is compared, so what was
    // stored reads back equal to what checkIn returned.
    EXPECT_EQ(valueOf(run(repository->getActiveRecord(QStringLiteral("7"), kUser))), std::optional(checkedIn));

    // One hour in milliseconds. The clock goes from 13:26:40.250 to 14:26:40.250, and the stored
    // check-out time loses the 250 milliseconds as the check-in time did.
    clock->advance(3'600'000);
    const auto checkedOut = valueOf(run(repository->checkOut(checkedIn.id)));
    EXPECT_EQ(checkedOut.checkOutAt, std::optional(clock->now().addMSecs(-250)));
    EXPECT_FALSE(checkedOut.isSynced);
    const auto entries = outbox();
    // The check-out is added behind the waiting check-in and does not replace it. The order
    // matters, as the service must know the stay before it can be closed.
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[1].operation, QStringLiteral("check_out"));
    // The payload names the stay by its local id, because the queued check-in has no service id
    // yet.
    EXPECT_EQ(Json::parse(entries[1].payload.toStdString())["record_id"], checkedIn.id.toStdString());
    // Closing the stay locally is enough to free the site for a new check-in, without waiting for
    // the service.
    EXPECT_EQ(valueOf(run(repository->getActiveRecord(QStringLiteral("7"), kUser))), std::nullopt);

    // An id that is not in the local table is a CacheFailure, and it must not leave an entry in
    // the outbox.
    const auto unknown = run(repository->checkOut(QStringLiteral("no-such-record")));
    ASSERT_TRUE(unknown.isFailure());
    EXPECT_TRUE(unknown.failure().is<CacheFailure>());
    EXPECT_EQ(outbox().size(), 2);
}

TEST_F(RepositoryTest, HistoryMergesTheServiceListWithWhatItHasNotSeen) {
    auto repository = online();
    // One synchronised record (the service lists it) and one queued check-in.
    server.answer(kCheckIn, 201, R"({"data": {"id": 1}})");
    // Stored locally at 13:26:40 with remote id 1, which is how the lists below are matched to it.
    const auto first = valueOf(run(repository->checkIn({.method = CheckInMethod::gps,
                                                        .siteId = QStringLiteral("7"),
                                                        .tenantId = kTenant,
                                                        .userId = kUser,
                                                        .lat = 1.0,
                                                        .lng = 2.0})));
    clock->advance(7'200'000);  // 15:26:40Z
    // Goes through a second, unreachable repository over the same tables, so the online one finds
    // the queued record when it merges.
    const auto queued = valueOf(run(offline()->checkIn({.method = CheckInMethod::gps,
                                                        .siteId = QStringLiteral("7"),
                                                        .tenantId = kTenant,
                                                        .userId = kUser,
                                                        .lat = 1.0,
                                                        .lng = 2.0})));

    server.answer(kMine, 200, R"({"data": [
        {"id": 3, "check_in_at": "2024-05-01T16:00:00Z", "site_id": 7},
        {"id": 1, "check_in_at": "2024-05-01T13:26:40Z", "site_id": 7, "status": "voided"},
        {"id": 2, "check_in_at": "2024-04-30T09:00:00Z", "site_id": 12}]})");
    // The range covers the two local check-ins and the three records of the service.
    const QDateTime from = QDateTime(QDate(2024, 4, 24), QTime(0, 0), Qt::UTC);
    const QDateTime to = QDateTime(QDate(2024, 5, 1), QTime(23, 59, 59), Qt::UTC);
    const auto merged = valueOf(run(repository->getHistory(from, to, kUser)));
    // Newest first: 16:00, the queued one at 15:26:40, then 13:26:40 and the day before. The local
    // copy of record 1 is left out because its remote id matches, so the service's version is
    // listed under the id "1".
    EXPECT_EQ(ids(merged), (QStringList{"3", queued.id, "1", "2"}));
    // The status shows that the service's version was used, since the local copy was not voided.
    EXPECT_TRUE(merged[2].isVoided());

    // Unreachable, or answering with an error: the local list, newest first.
    const auto local = valueOf(run(offline()->getHistory(from, to, kUser)));
    // Records 3 and 2 are absent, so the earlier merge did not write the service's list into the
    // local table.
    ASSERT_EQ(local.size(), 2);
    EXPECT_EQ(local[0].id, queued.id);
    EXPECT_TRUE(local[1].isSynced);
    server.answer(kMine, 500, R"({"message": "caído"})");
    EXPECT_EQ(valueOf(run(repository->getHistory(from, to, kUser))), local);
    // Even an expired session falls back to the local list here, whereas a check-in reports it as
    // an AuthFailure.
    server.answer(kMine, 401, "");
    EXPECT_EQ(valueOf(run(repository->getHistory(from, to, kUser))), local);

    // A stay checked out here while the service still holds it open is
    // listed once, as this device has it.
    server.answer(kMine, 200, R"({"data": [
        {"id": 3, "check_in_at": "2024-05-01T16:00:00Z", "site_id": 7},
        {"id": 1, "check_in_at": "2024-05-01T13:26:40Z", "site_id": 7}]})");
    // Closing the synchronised stay while offline makes the local record newer than what the
    // service knows, and so it is marked as not synchronised.
    const auto checkedOut = valueOf(run(offline()->checkOut(first.id)));
    const auto once = valueOf(run(repository->getHistory(from, to, kUser)));
    // Precedence is now reversed: the third item has the local id and not "1". Preferring the
    // service's version would show the stay as still open.
    EXPECT_EQ(ids(once), (QStringList{"3", queued.id, checkedOut.id}));
    EXPECT_TRUE(once[2].checkOutAt.has_value());
    EXPECT_FALSE(once[2].isSynced);

    // An unreadable record is not a connectivity problem: it reaches the caller.
    server.answer(kMine, 200, R"({"data": [{"id": 4, "check_in_at": "ayer"}]})");
    expectRaises<JsonTypeError>(repository->getHistory(from, to, kUser));
}

// ---- sites and check-in points -----------------------------------------------------

TEST_F(RepositoryTest, SitesWithNothingCached) {
    // A null list is a valid answer: the result is a success without sites and not a failure.
    server.answer(kSites, 200, R"({"data": null})");
    auto repository = sites(server.origin());
    EXPECT_TRUE(valueOf(run(repository->getSites())).isEmpty());

    struct Case {
        int status;
        QString message;
    };
    // A 401 arrives as a ServerFailure that carries the session text, not as an AuthFailure as for
    // check-ins. Code that looks at the failure type cannot recognise an expired session here.
    for (const auto& c : {Case{401, QStringLiteral("Sesión expirada")}, Case{500, QStringLiteral("Error del servidor")},
                          Case{404, QStringLiteral("Sin conexión a internet")}}) {
        server.answer(kSites, c.status, R"({"message": "x"})");
        EXPECT_EQ(run(repository->getSites()).failure(), Failure(ServerFailure{c.message})) << c.status;
    }
    // refreshSites asks the service directly, so its connection failure reaches the caller.
    EXPECT_EQ(run(sites(unreachableOrigin())->refreshSites()).failure(),
              Failure(ServerFailure{QStringLiteral("Sin conexión a internet")}));
    // The name is a number, so the list cannot be read.
    server.answer(kSites, 200, R"({"data": [{"id": 1, "name": 2}]})");
    EXPECT_TRUE(run(repository->refreshSites()).failure().is<ServerFailure>());  // unreadable list
}

TEST_F(RepositoryTest, CachedSitesFirstThenABackgroundRefresh) {
    // The names are out of order on purpose of the sorting check, and "gone" is missing from the
    // service's answer below.
    cacheSites({site("7", "Bodega Central"), site("12", "Almacén"), site("gone", "Zzz")});
    // Rows of a second tenant, there to show that the refresh replaces the cache of one tenant
    // only.
    cacheSites({site("planta", "Planta")}, QStringLiteral("lumen-co"));
    server.answer(kSites, 200, R"([{"id": 7, "name": "Bodega Central"}, {"id": 12, "name": "Almacén"}])");

    auto repository = sites(server.origin());
    // The caller gets the cached list, with "gone" still in it, while the refresh runs behind it.
    EXPECT_EQ(ids(valueOf(run(repository->getSites()))), (QStringList{"12", "7", "gone"}));  // by name
    // The tables may be compared only after the refresh has ended; reading them earlier would
    // depend on timing.
    ASSERT_TRUE(waitUntil([&] { return repository->refreshesRunning() == 0; }));
    // The refresh replaces the tenant's list instead of adding to it, so "gone" is removed.
    EXPECT_EQ(ids(run(SiteLocalDatasource(db()).getAll(kTenant))), (QStringList{"12", "7"}));
    EXPECT_EQ(run(SiteLocalDatasource(db()).getAll(QStringLiteral("lumen-co"))).size(), 1);

    // A failing refresh in the background changes nothing.
    auto unreachable = sites(unreachableOrigin());
    EXPECT_EQ(ids(valueOf(run(unreachable->getSites()))), (QStringList{"12", "7"}));
    ASSERT_TRUE(waitUntil([&] { return unreachable->refreshesRunning() == 0; }));
    // The two rows must survive: a failed request must not be treated as an empty list and clear
    // the cache.
    EXPECT_EQ(run(SiteLocalDatasource(db()).getAll(kTenant)).size(), 2);
}

TEST_F(RepositoryTest, CheckInPoints) {
    auto repository = points(server.origin());
    // With an empty cache the error has to be shown, and the point source reports a 401 as a
    // connection problem.
    server.answer(kPoints7, 401, "");
    EXPECT_EQ(run(repository->getBySite(QStringLiteral("7"))).failure(),
              Failure(ServerFailure{QStringLiteral("Sin conexión a internet")}));

    // The third point has no site_id. It is part of this first answer but cannot be found by site
    // afterwards.
    server.answer(kPoints7, 200, R"({"data": [{"id": 101, "site_id": 7, "name": "Muelle"},
                                              {"id": "p-7-muelle", "site_id": 7, "name": "Acceso"},
                                              {"id": "no-site", "name": "Huérfano"}]})");
    EXPECT_EQ(ids(valueOf(run(repository->getBySite(QStringLiteral("7"))))),
              (QStringList{"101", "p-7-muelle", "no-site"}));  // the service's order

    // Now cached (by name; the point without site is not found again); the
    // service dropping a point does not drop it here.
    server.answer(kPoints7, 200, R"({"data": [{"id": 101, "site_id": 7, "name": "Muelle"}]})");
    // Sorted by name, "Acceso" comes before "Muelle", so p-7-muelle leads although the service
    // listed it second.
    EXPECT_EQ(ids(valueOf(run(repository->getBySite(QStringLiteral("7"))))), (QStringList{"p-7-muelle", "101"}));
    ASSERT_TRUE(waitUntil([&] { return repository->refreshesRunning() == 0; }));
    auto unreachable = points(unreachableOrigin());
    // Read after the refresh has ended and through a repository that cannot reach the service, so
    // the two points can only come from the cache. This is where points differ from sites, whose
    // refresh removes what the service dropped.
    EXPECT_EQ(ids(valueOf(run(unreachable->getBySite(QStringLiteral("7"))))), (QStringList{"p-7-muelle", "101"}));
    ASSERT_TRUE(waitUntil([&] { return unreachable->refreshesRunning() == 0; }));
    // The refused path segment is turned into a failure that quotes the id.
    EXPECT_EQ(run(points(server.origin())->getBySite(QStringLiteral(".."))).failure().message(),
              QStringLiteral("Identificador no válido: \"..\""));
}

// ---- state machines ------------------------------------------------------------

TEST_F(RepositoryTest, SiteBlocShowsTheCacheThenTheServiceList) {
    cacheSites({site("7", "Bodega Central"), site("12", "Almacén")});
    server.answer(kSites, 200, R"({"data": [{"id": 7, "name": "Bodega Central"}, {"id": 15, "name": "Punto Móvil"}]})");
    auto stack = buildAttendanceStack(db(), serviceClient(server.origin()), kTenant, clock);
    // Recording must start before the event is added, or the loading state could be missed.
    auto states = recordStates(stack.siteBloc);
    stack.siteBloc->add(SiteLoadRequested{});
    // No running handler means that the bloc has finished with the event and will announce no
    // further state for it.
    ASSERT_TRUE(waitUntil([&] { return stack.siteBloc->runningHandlers() == 0; }));
    // Loading, the cached list, then the service's list. Site 12 is in the second and gone from
    // the third, which shows that the last one was not merged with the cache.
    ASSERT_EQ(states->size(), 3u);
    EXPECT_EQ(states->at(0), SiteState(SiteLoading{}));
    EXPECT_EQ(ids(std::get<SiteLoaded>(states->at(1)).sites), (QStringList{"12", "7"}));
    EXPECT_EQ(ids(std::get<SiteLoaded>(states->at(2)).sites), (QStringList{"7", "15"}));

    // A refresh goes straight to the result; an equal list is not announced again.
    stack.siteBloc->add(SiteRefreshRequested{});
    ASSERT_TRUE(waitUntil([&] { return stack.siteBloc->runningHandlers() == 0; }));
    // Still three: there was neither a loading state nor a repeat of the equal list.
    EXPECT_EQ(states->size(), 3u);
    server.answer(kSites, 500, "");
    stack.siteBloc->add(SiteRefreshRequested{});
    ASSERT_TRUE(waitUntil([&] { return stack.siteBloc->runningHandlers() == 0; }));
    // A refresh the user asked for shows its error even though sites are cached, unlike the
    // refresh that getSites runs in the background.
    EXPECT_EQ(states->back(), SiteState(SiteError{QStringLiteral("Error del servidor")}));
    // Waits until the repository has no refresh left, so that none is still using the database and
    // the stub while the fixture is taken down.
    ASSERT_TRUE(waitUntil([&] { return stack.siteRepository->refreshesRunning() == 0; }));
}

TEST_F(RepositoryTest, SiteAndPointErrorsWithNothingCached) {
    server.answer(kSites, 401, "");
    server.answer(kPoints7, 401, "");
    auto stack = buildAttendanceStack(db(), serviceClient(server.origin()), kTenant, clock);
    stack.siteBloc->add(SiteLoadRequested{});
    stack.checkInPointBloc->add(CheckInPointLoadRequested{QStringLiteral("7")});
    // The two blocs work independently, so both must have come to rest before their states are
    // read.
    ASSERT_TRUE(waitUntil([&] {
        return stack.siteBloc->runningHandlers() == 0 && stack.checkInPointBloc->runningHandlers() == 0;
    }));
    // The same 401 gives two different texts, because the site and point sources map it
    // differently and the blocs pass the message on.
    EXPECT_EQ(stack.siteBloc->state(), SiteState(SiteError{QStringLiteral("Sesión expirada")}));
    EXPECT_EQ(stack.checkInPointBloc->state(),
              CheckInPointState(CheckInPointError{QStringLiteral("Sin conexión a internet")}));
}

TEST_F(RepositoryTest, AttendanceBlocCheckInCheckOutAndErrors) {
    auto stack = buildAttendanceStack(db(), serviceClient(unreachableOrigin()), kTenant, clock);
    auto bloc = stack.attendanceBloc;
    auto states = recordStates(bloc);
    // Returns whether the bloc came to rest in time, so it can be used inside ASSERT_TRUE after an
    // event.
    auto settle = [&] { return waitUntil([&] { return bloc->runningHandlers() == 0; }); };

    bloc->add(AttendanceActiveRecordRequested{QStringLiteral("7"), kUser});
    ASSERT_TRUE(settle());
    // Having no open stay is a normal loaded state with an empty record, not an error.
    EXPECT_EQ(bloc->state(), AttendanceState(AttendanceLoaded{std::nullopt}));

    bloc->add(AttendanceCheckInWithGpsRequested{site("7", "Bodega"), std::nullopt, kUser, kTenant, 4.6, -74.08,
                                                std::nullopt, std::nullopt});
    ASSERT_TRUE(settle());
    // The pointer leads into the bloc's current state and is valid until the next state replaces
    // it. The last use is in building the check-out event, before the bloc handles it.
    const auto* success = std::get_if<AttendanceSuccess>(&bloc->state());
    ASSERT_TRUE(success);  // offline is a success, not an error
    EXPECT_FALSE(success->record.isSynced);
    // The state just before the last one, which shows that loading was announced ahead of the
    // result.
    EXPECT_EQ(states->at(states->size() - 2), AttendanceState(AttendanceLoading{}));

    // The local id is enough to check out, although the check-in is still waiting in the outbox.
    bloc->add(AttendanceCheckOutRequested{success->record.id});
    ASSERT_TRUE(settle());
    ASSERT_TRUE(std::holds_alternative<AttendanceSuccess>(bloc->state()));
    EXPECT_TRUE(std::get<AttendanceSuccess>(bloc->state()).record.checkOutAt.has_value());

    bloc->add(AttendanceCheckOutRequested{QStringLiteral("no-such-record")});
    ASSERT_TRUE(settle());
    EXPECT_TRUE(std::holds_alternative<AttendanceError>(bloc->state()));
}

TEST_F(RepositoryTest, AttendanceBlocErrorsAndNoEndlessLoading) {
    auto stack = buildAttendanceStack(db(), serviceClient(server.origin()), kTenant, clock);
    auto bloc = stack.attendanceBloc;
    auto settle = [&] { return waitUntil([&] { return bloc->runningHandlers() == 0; }); };

    // The body has no message, so the text comes from the code alone.
    server.answer(kCheckIn, 422, R"({"code": "ERR_OUTSIDE_GEOFENCE"})");
    bloc->add(AttendanceCheckInWithQrRequested{QStringLiteral("7"), QStringLiteral("101"), kUser, kTenant,
                                               QStringLiteral("tok")});
    ASSERT_TRUE(settle());
    EXPECT_EQ(bloc->state(), AttendanceState(AttendanceError{kOutside}));

    // An answer no mapping covers must still end the loading state.
    server.answer(kCheckIn, 201, R"("registrado")");
    bloc->add(AttendanceCheckInWithQrRequested{QStringLiteral("7"), QStringLiteral("101"), kUser, kTenant,
                                               QStringLiteral("tok")});
    ASSERT_TRUE(settle());
    // Just the kind of state is checked. What matters is that the bloc leaves the loading state,
    // which the user could not otherwise get out of.
    EXPECT_TRUE(std::holds_alternative<AttendanceError>(bloc->state()));

    // getHistory lets the type error for this record through as an exception, so the bloc itself
    // has to turn it into an error state.
    server.answer(kMine, 200, R"({"data": [{"id": 4, "check_in_at": "ayer"}]})");
    stack.historyBloc->add(AttendanceHistoryLoadRequested{kUser, kNow.addDays(-7), kNow});
    ASSERT_TRUE(waitUntil([&] { return stack.historyBloc->runningHandlers() == 0; }));
    EXPECT_TRUE(std::holds_alternative<AttendanceHistoryError>(stack.historyBloc->state()));
}

TEST_F(RepositoryTest, HistoryBlocOfflineShowsTheLocalRecords) {
    auto stack = buildAttendanceStack(db(), serviceClient(unreachableOrigin()), kTenant, clock);
    // Made through the repository and not the bloc, so a local record exists before the history is
    // loaded.
    valueOf(run(stack.attendanceRepository->checkIn({.method = CheckInMethod::gps,
                                                     .siteId = QStringLiteral("7"),
                                                     .tenantId = kTenant,
                                                     .userId = kUser,
                                                     .lat = 1.0,
                                                     .lng = 2.0})));
    auto states = recordStates(stack.historyBloc);
    // The range ends one day after kNow, so the check-in made at kNow lies well inside it.
    stack.historyBloc->add(AttendanceHistoryLoadRequested{kUser, kNow.addDays(-7), kNow.addDays(1)});
    ASSERT_TRUE(waitUntil([&] { return stack.historyBloc->runningHandlers() == 0; }));
    ASSERT_EQ(states->size(), 2u);
    EXPECT_EQ(states->at(0), AttendanceHistoryState(AttendanceHistoryLoading{}));
    // The failed request is not visible in the states: loading is followed directly by the local
    // record.
    EXPECT_EQ(std::get<AttendanceHistoryLoaded>(states->at(1)).records.size(), 1);
}

TEST_F(RepositoryTest, AMachineClosedAndDroppedMidRequestFinishesQuietly) {
    // Set by the test and read by the stub's handler on another thread, hence atomic.
    std::atomic<bool> release{false};
    // Holds the answer back until release is set, which keeps the bloc in the middle of its
    // request for as long as the test needs.
    server.handle(kCheckIn, [&](const httplib::Request&, httplib::Response& a) {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        a.status = 201;
        a.set_content(R"({"data": {"id": 5}})", "application/json");
    });
    // A weak pointer, so that watching the bloc does not keep it alive.
    std::weak_ptr<AttendanceBloc> watch;
    {
        auto stack = buildAttendanceStack(db(), serviceClient(server.origin()), kTenant, clock);
        watch = stack.attendanceBloc;
        stack.attendanceBloc->add(AttendanceCheckInWithGpsRequested{site("7", "Bodega"), std::nullopt, kUser, kTenant,
                                                                    1.0, 2.0, std::nullopt, std::nullopt});
        // The stack is closed only once the request has arrived. Closing it earlier could stop the
        // check-in before it was sent, which is a different case.
        ASSERT_TRUE(waitUntil([&] { return !server.received().empty(); }));
        // After this the block ends and the stack gives up its own references to the bloc.
        stack.close();
    }
    EXPECT_FALSE(watch.expired());  // its handler keeps it
    release = true;
    // Once the answer is through, the handler lets go of the last reference and the bloc is
    // destroyed. A bloc that stayed alive would make this wait fail.
    ASSERT_TRUE(waitUntil([&] { return watch.expired(); }));
    EXPECT_EQ(records().size(), 1);  // the accepted check-in is still recorded
}
