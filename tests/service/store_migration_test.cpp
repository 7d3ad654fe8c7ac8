// A data directory kept from an earlier build keeps its records, which get
// the members added since: nothing is lost, and whether a check-in arrived
// late is worked out from when it was received.

#include "service_fixture.h"
#include "store.h"

#include <SQLiteCpp/SQLiteCpp.h>

namespace vxgo::service::testing {
namespace {

// The records table as builds of schema 1 and 2 wrote it, with one stay
// received on time and one received three minutes after its check-in.
void write_old_file(const std::filesystem::path &file, int version) {
  SQLite::Database db(file.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  db.exec(std::string("CREATE TABLE records(id INTEGER PRIMARY KEY AUTOINCREMENT, "
                      "tenant_id TEXT NOT NULL, user_id INTEGER NOT NULL, client_id TEXT NOT NULL, "
                      "site_id TEXT NOT NULL, check_in_point_id TEXT, method TEXT NOT NULL, "
                      "check_in_at INTEGER NOT NULL, check_out_at INTEGER, lat REAL, lon REAL, "
                      "status TEXT NOT NULL, liveness_passed INTEGER, face_verified INTEGER, "
                      "face_match_score REAL, created_at INTEGER NOT NULL") +
          (version >= 2 ? ", check_out_received_at INTEGER" : "") + ")");
  db.exec("INSERT INTO records(tenant_id, user_id, client_id, site_id, method, check_in_at, "
          "check_out_at, status, created_at) VALUES"
          "('1', 101, 'on-time', '15', 'gps', 1000000, 2000000, 'closed', 1120000),"
          "('1', 101, 'late', '7', 'qr_code', 3000000, NULL, 'open', 3180000)");
  db.exec("PRAGMA user_version = " + std::to_string(version));
}

TEST(StoreMigration, OldRecordsAreKeptAndMarkedLateByWhenTheyArrived) {
  for (const int version : {1, 2}) {
    SCOPED_TRACE(version);
    TempDir dir;
    const auto file = dir.path() / "vxgo-service.sqlite";
    write_old_file(file, version);
    Store store(Store::Options{file, 1000, 0, "unused"});

    const auto on_time = store.record_by_client_id("1", 101, "on-time");
    const auto late = store.record_by_client_id("1", 101, "late");
    ASSERT_TRUE(on_time && late);
    EXPECT_FALSE(on_time->received_late) << "received exactly two minutes after";
    EXPECT_TRUE(late->received_late);
    EXPECT_EQ(on_time->received_at, 1120000);
    EXPECT_EQ(on_time->check_out_at, 2000000);
    EXPECT_EQ(late->status, "open");
    EXPECT_EQ(SQLite::Database(file.string()).execAndGet("PRAGMA user_version").getInt(), 3);
  }
}

}  // namespace
}  // namespace vxgo::service::testing
