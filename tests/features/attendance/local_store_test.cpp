// The local stores on real SQLite files: what each operation writes, the
// transactions with their outbox entries, and the reads.

#include "attendance_test_support.h"
#include "support/database_fixture.h"
#include "core/network/json_read.h"
#include "core/platform/clock.h"
#include "features/attendance/data/attendance_local_datasource.h"
#include "features/attendance/data/site_local_datasource.h"
#include "features/attendance/data/site_model.h"

using namespace vxgo;
using namespace vxgo::test;

namespace {

// Exercises the attendance, site and check-in point stores against a database supplied by the base
// fixture, then reads the tables back to see what each call left. The check-in and check-out
// transactions change a record and queue an outbox entry as one unit, so a failure in either part
// must leave neither; a plain insert queues nothing. A settable clock makes the queued times
// exact. Sites are replaced per tenant as a whole, while check-in points are only added or
// updated.
class AttendanceLocalTest : public DatabaseTest {
protected:
    // Declared before the data source, whose initialiser uses it. The value is 2024-05-01T13:26:40
    // UTC, the same moment as "check_in_at" in the check-in payload below.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(at(1'714'570'000));
    AttendanceLocalDatasource local{db(), clock};

    // Sorted by id, so that tests can address entries by index.
    QList<OutboxTableData> outbox() { return run(db().outboxTable.select(std::nullopt, {OutboxTable::id.asc()})); }
    QList<AttendanceRecordsTableData> records() { return run(db().table<AttendanceRecordsTable>().select()); }

    // Every later write to the outbox fails, as a full disk would.
    void breakOutbox() {
        // In SQLite, ABORT undoes only the failing statement and leaves the transaction's earlier
        // ones standing. A record change made before the outbox insert therefore disappears only
        // if the store rolls the transaction back.
        run(db().customStatement(QStringLiteral(
            "CREATE TRIGGER no_outbox BEFORE INSERT ON outbox_table BEGIN SELECT RAISE(ABORT, 'disk full'); END")));
    }

    // Starts from the fixture's standard record and overrides just the columns by which the reads
    // filter and sort.
    static AttendanceRecordsTableCompanion row(QString id, QString siteId, QString userId, qint64 checkInSecs) {
        auto c = DatabaseTest::record(std::move(id));
        c.siteId = std::move(siteId);
        c.userId = std::move(userId);
        c.checkInAt = at(checkInSecs);
        return c;
    }
};

}  // namespace

TEST_F(AttendanceLocalTest, OfflineCheckInStoresTheRecordWithItsEntry) {
    const Json payload = Json::parse(
        R"({"client_id":"c1","site_id":"s1","method":"gps","check_in_at":"2024-05-01T13:26:40.000Z","location":{"lon":-74.08,"lat":4.6}})");
    const auto stored = run(local.checkInTransaction(record(QStringLiteral("c1")), payload));
    EXPECT_EQ(stored.id, QStringLiteral("c1"));
    EXPECT_FALSE(stored.isSynced);
    EXPECT_FALSE(stored.remoteId.has_value());

    const auto entries = outbox();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].feature, QStringLiteral("attendance"));
    EXPECT_EQ(entries[0].operation, QStringLiteral("check_in"));
    EXPECT_EQ(entries[0].payload.toStdString(), payload.dump());  // unchanged, member order kept
    EXPECT_EQ(entries[0].status, QStringLiteral("pending"));
    EXPECT_EQ(entries[0].attempts, 0);
    EXPECT_EQ(entries[0].createdAt, clock->now());
}

TEST_F(AttendanceLocalTest, ACheckOutClearsSyncAndQueuesItsEntry) {
    // Starts as already synced with a remote id, so the check-out can be seen to clear the flag
    // while the remote id stays.
    auto synced = record(QStringLiteral("c1"), true);
    synced.remoteId = std::optional<QString>(QStringLiteral("981"));
    run(local.insertCheckIn(synced));

    // The 123 milliseconds tell the two copies apart: the table keeps 18:05:09, the outbox payload
    // 18:05:09.123.
    const QDateTime checkOutAt(QDate(2024, 5, 1), QTime(18, 5, 9, 123), Qt::LocalTime);
    const auto stored = run(local.checkOutTransaction(checkOutAt, QStringLiteral("c1")));
    EXPECT_FALSE(stored.isSynced);
    EXPECT_EQ(stored.remoteId, std::optional(QStringLiteral("981")));
    EXPECT_EQ(stored.checkOutAt, std::optional(checkOutAt.addMSecs(-123)));  // whole seconds in the table

    const auto entries = outbox();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].operation, QStringLiteral("check_out"));
    // The local time as written, with its offset: the very instant.
    const Json payload = Json::parse(entries[0].payload.toStdString());
    EXPECT_EQ(payload.begin().key(), "record_id");
    EXPECT_EQ(payload["record_id"], "c1");
    const QString at = QString::fromStdString(payload["check_out_at"].get<std::string>());
    EXPECT_TRUE(at.startsWith(QStringLiteral("2024-05-01T18:05:09.123"))) << at.toStdString();
    EXPECT_EQ(QDateTime::fromString(at, Qt::ISODateWithMs), checkOutAt) << at.toStdString();
}

TEST_F(AttendanceLocalTest, AFailingOutboxLeavesNoHalfChange) {
    // Gives the failing check-out below an existing record to work on.
    run(local.insertCheckIn(record(QStringLiteral("open"))));
    breakOutbox();

    expectRaises<DatabaseException>(local.checkInTransaction(record(QStringLiteral("c2")), Json::object()));
    expectRaises<DatabaseException>(local.checkOutTransaction(clock->now(), QStringLiteral("open")));

    const auto rows = records();
    // Only the first record is left, and it is still open: neither failed transaction kept its
    // part of the change.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].id, QStringLiteral("open"));
    EXPECT_FALSE(rows[0].checkOutAt.has_value());
    EXPECT_TRUE(outbox().isEmpty());
}

TEST_F(AttendanceLocalTest, WritesThatMustFail) {
    run(local.insertCheckIn(record(QStringLiteral("c1"))));
    expectRaises<DatabaseException>(local.insertCheckIn(record(QStringLiteral("c1"))));  // plain insert
    // An unknown id raises instead of updating nothing, and the check below shows that no entry
    // was queued for it.
    expectRaises<DatabaseException>(local.checkOutTransaction(clock->now(), QStringLiteral("missing")));
    EXPECT_TRUE(outbox().isEmpty());
}

TEST_F(AttendanceLocalTest, ActiveRecord) {
    const QString site = QStringLiteral("7"), user = QStringLiteral("42");
    EXPECT_EQ(run(local.getActiveRecord(site, user)), std::nullopt);

    // This stay is later than both open ones added at the end, so it would win if closed records
    // were not filtered out.
    run(local.insertCheckIn(row(QStringLiteral("closed"), site, user, 1'714'580'000)));
    run(local.updateCheckOut(at(1'714'590'000), QStringLiteral("closed")));
    // This record and the next each differ from the query in one value, the site here and the user
    // there, so both filters are tested separately.
    run(local.insertCheckIn(row(QStringLiteral("other-site"), QStringLiteral("12"), user, 1'714'580'000)));
    run(local.insertCheckIn(row(QStringLiteral("other-user"), site, QStringLiteral("43"), 1'714'580'000)));
    EXPECT_EQ(run(local.getActiveRecord(site, user)), std::nullopt);  // a closed record is never active

    // Two open stays (should never happen): the most recent one.
    run(local.insertCheckIn(row(QStringLiteral("older"), site, user, 1'714'560'000)));
    run(local.insertCheckIn(row(QStringLiteral("newer"), site, user, 1'714'570'000)));
    const auto active = run(local.getActiveRecord(site, user));
    ASSERT_TRUE(active);
    EXPECT_EQ(active->id, QStringLiteral("newer"));
}

TEST_F(AttendanceLocalTest, HistoryIsTheUsersNewest200InRange) {
    const qint64 base = 1'714'500'000;
    // One transaction around all the inserts avoids a separate commit for each of the 250 rows.
    run(db().transaction([base](SqlConnection& c) {
        auto table = TableOps<AttendanceRecordsTable>{c};
        // The rows r0 to r249 lie one minute apart, so a higher number means a newer record.
        for (int i = 0; i < 250; ++i)
            table.insert(row(QStringLiteral("r%1").arg(i), QStringLiteral("7"), QStringLiteral("42"), base + i * 60));
        // Inside the time range but owned by another user. The next row has the right user but
        // lies one second before the range.
        table.insert(row(QStringLiteral("someone-else"), QStringLiteral("7"), QStringLiteral("43"), base + 60));
        table.insert(row(QStringLiteral("too-early"), QStringLiteral("7"), QStringLiteral("42"), base - 1));
    }));
    const auto rows = run(local.getHistory(at(base), at(base + 249 * 60), QStringLiteral("42")));
    ASSERT_EQ(rows.size(), 200);
    EXPECT_EQ(rows.first().id, QStringLiteral("r249"));
    // The newest 200 of 250 rows run from r249 down to r50, since 249 - 199 = 50.
    EXPECT_EQ(rows.last().id, QStringLiteral("r50"));

    // Both ends are the same instant, base + 60, where r1 lies. The other user's record has that
    // time too and must stay out.
    const auto instant = run(local.getHistory(at(base + 60), at(base + 60), QStringLiteral("42")));
    ASSERT_EQ(instant.size(), 1);  // both ends included
    EXPECT_EQ(instant[0].id, QStringLiteral("r1"));
}

// ---- sites and check-in points ---------------------------------------------------

namespace {

// Both stores work on the one database of the fixture. The helpers build rows through the models'
// own toCompanion, so the tests write the same form as the models produce.
class SiteLocalTest : public DatabaseTest {
protected:
    SiteLocalDatasource sites{db()};
    CheckInPointLocalDatasource points{db()};

    static SitesTableCompanion site(const char* id, const char* tenant, const char* name) {
        return SiteModel::toCompanion(Site{QString::fromLatin1(id), QString::fromLatin1(tenant),
                                           QString::fromLatin1(name), std::nullopt, Geofence::none(), false});
    }
    static CheckInPointsTableCompanion point(const char* id, const char* tenant, const char* siteId, const char* name) {
        return CheckInPointModel::toCompanion(CheckInPoint{QString::fromLatin1(id), QString::fromLatin1(tenant),
                                                           QString::fromLatin1(siteId), QString::fromLatin1(name), 1,
                                                           2, 50});
    }
    // Accepts rows of either table and keeps their order, so comparing ids also checks the
    // sorting.
    static QStringList ids(const auto& rows) {
        QStringList out;
        for (const auto& r : rows) out << r.id;
        return out;
    }
};

}  // namespace

TEST_F(SiteLocalTest, ReplaceAllTouchesOnlyTheTenant) {
    run(sites.replaceAll(QStringLiteral("1"), {site("7", "1", "Bodega"), site("12", "1", "Oficina")}));
    run(sites.replaceAll(QStringLiteral("lumen-co"), {site("planta", "lumen-co", "Planta")}));
    // The second list for tenant 1 renames site 7, adds 15 and leaves out 12, which must then
    // disappear.
    run(sites.replaceAll(QStringLiteral("1"), {site("15", "1", "Punto"), site("7", "1", "Almacén")}));

    EXPECT_EQ(ids(run(sites.getAll(QStringLiteral("1")))), (QStringList{"7", "15"}));  // by name; 12 is gone
    EXPECT_EQ(ids(run(sites.getAll(QStringLiteral("lumen-co")))), (QStringList{"planta"}));

    // An empty list is a valid replacement: it clears this tenant's sites and leaves the other
    // tenant's row in place.
    run(sites.replaceAll(QStringLiteral("1"), {}));
    EXPECT_TRUE(run(sites.getAll(QStringLiteral("1"))).isEmpty());
    EXPECT_EQ(run(sites.getAll(QStringLiteral("lumen-co"))).size(), 1);
}

TEST_F(SiteLocalTest, PointsAreUpsertedNeverDeleted) {
    run(points.upsertAll({point("101", "1", "7", "Muelle"), point("102", "1", "7", "Acceso"),
                          point("301", "1", "12", "Recepción"), point("901", "other", "7", "Ajeno")}));
    // Names only point 101, which gets its new name. Point 102 is not in this list and must
    // remain.
    run(points.upsertAll({point("101", "1", "7", "Zona de carga")}));
    // Point 301 is left out by its site and 901 by its tenant. Sorted by name, "Acceso" (102)
    // comes before "Zona de carga" (101), so index 1 below is the renamed point.
    EXPECT_EQ(ids(run(points.getBySite(QStringLiteral("7"), QStringLiteral("1")))), (QStringList{"102", "101"}));
    EXPECT_EQ(run(points.getBySite(QStringLiteral("7"), QStringLiteral("1")))[1].name, QStringLiteral("Zona de carga"));
}
