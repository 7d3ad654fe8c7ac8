/*
 * Keeps tenants, users, sites, check-in points, attendance records and face enrollments in one
 * SQLite database over a single connection. Opening a Store sets up that connection, then creates
 * and seeds a fresh file or upgrades an older one in one transaction, so the queries can count on
 * the current schema. A query joins a shared column list to its own conditions, and a matching
 * helper copies the current row into a plain struct. One mutex guards the connection; a thread
 * inside transaction() locks it again through the methods it calls, so it must be recursive. A
 * check and a write wrapped together in transaction() let no other thread in between.
 */
#include "store.h"

#include "crypto.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>

namespace vxgo::service {
namespace {

// 2: check_out_received_at; 3: received_late.
constexpr int kSchemaVersion = 3;

// Used for fresh databases only, at the current version; a column added here also needs an ALTER
// step in the constructor for existing files. Usernames are unique across all tenants, while site
// and point ids are unique only within one. AUTOINCREMENT keeps the id of a deleted record from
// being used again. The partial index covers open rows alone, so a worker may have many closed or
// voided records beside one open one.
const char *const kSchema = R"sql(
CREATE TABLE tenants(
  id TEXT PRIMARY KEY,
  slug TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  tenant_logo TEXT,
  org_logo TEXT
);
CREATE TABLE users(
  id INTEGER PRIMARY KEY,
  tenant_id TEXT NOT NULL REFERENCES tenants(id),
  username TEXT NOT NULL UNIQUE COLLATE NOCASE,
  display_name TEXT NOT NULL,
  password_hash TEXT NOT NULL,
  permissions TEXT NOT NULL DEFAULT '[]',
  apps TEXT NOT NULL DEFAULT '[]'
);
CREATE TABLE sites(
  tenant_id TEXT NOT NULL REFERENCES tenants(id),
  id TEXT NOT NULL,
  name TEXT NOT NULL,
  address TEXT,
  geofence_json TEXT,
  face_verification_required INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(tenant_id, id)
);
CREATE TABLE site_assignments(
  tenant_id TEXT NOT NULL,
  site_id TEXT NOT NULL,
  user_id INTEGER NOT NULL REFERENCES users(id),
  PRIMARY KEY(tenant_id, site_id, user_id),
  FOREIGN KEY(tenant_id, site_id) REFERENCES sites(tenant_id, id)
);
CREATE TABLE check_in_points(
  tenant_id TEXT NOT NULL,
  id TEXT NOT NULL,
  site_id TEXT NOT NULL,
  name TEXT NOT NULL,
  lat REAL NOT NULL,
  lng REAL NOT NULL,
  radius_meters REAL,
  PRIMARY KEY(tenant_id, id),
  FOREIGN KEY(tenant_id, site_id) REFERENCES sites(tenant_id, id)
);
CREATE TABLE records(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  tenant_id TEXT NOT NULL,
  user_id INTEGER NOT NULL REFERENCES users(id),
  client_id TEXT NOT NULL,
  site_id TEXT NOT NULL,
  check_in_point_id TEXT,
  method TEXT NOT NULL CHECK(method IN ('gps', 'qr_code')),
  check_in_at INTEGER NOT NULL,
  check_out_at INTEGER,
  lat REAL,
  lon REAL,
  status TEXT NOT NULL CHECK(status IN ('open', 'closed', 'voided')),
  liveness_passed INTEGER,
  face_verified INTEGER,
  face_match_score REAL,
  created_at INTEGER NOT NULL,
  check_out_received_at INTEGER,
  received_late INTEGER NOT NULL DEFAULT 0,
  UNIQUE(tenant_id, user_id, client_id)
);
-- The "one open check-in per worker" rule, held by the database itself.
CREATE UNIQUE INDEX records_one_open ON records(tenant_id, user_id) WHERE status = 'open';
CREATE INDEX records_by_time ON records(tenant_id, user_id, check_in_at);
CREATE INDEX records_by_client_id ON records(client_id);
CREATE TABLE face_enrollments(
  user_id INTEGER PRIMARY KEY REFERENCES users(id),
  model TEXT NOT NULL,
  consent_at INTEGER NOT NULL,
  validation_status TEXT NOT NULL CHECK(validation_status IN ('pending', 'approved', 'rejected')),
  photo_count INTEGER NOT NULL,
  enrolled_at INTEGER NOT NULL
);
)sql";

// Reads a JSON array kept in a text column. Parsing runs without exceptions, so malformed text or
// a non-array gives an empty list, which for permissions means none are granted. Elements that are
// not strings are dropped: ["attendance.read", 5] gives just attendance.read.
std::vector<std::string> string_list(const std::string &json_text) {
  std::vector<std::string> out;
  const auto parsed = nlohmann::json::parse(json_text, nullptr, false);
  if (!parsed.is_array()) return out;
  for (const auto &v : parsed) {
    if (v.is_string()) out.push_back(v.get<std::string>());
  }
  return out;
}

// The opt_ helpers keep NULL apart from a real value; SQLite's own conversion would turn NULL into
// an empty text or 0.
std::optional<std::string> opt_text(const SQLite::Column &c) {
  if (c.isNull()) return std::nullopt;
  return c.getString();
}
std::optional<double> opt_double(const SQLite::Column &c) {
  if (c.isNull()) return std::nullopt;
  return c.getDouble();
}
std::optional<std::int64_t> opt_int(const SQLite::Column &c) {
  if (c.isNull()) return std::nullopt;
  return c.getInt64();
}
// Three states: NULL is unknown, 0 is false, and other numbers are true.
std::optional<bool> opt_bool(const SQLite::Column &c) {
  if (c.isNull()) return std::nullopt;
  return c.getInt() != 0;
}

// Counterpart of the opt_ readers: an empty optional is stored as NULL. Queries also use it to
// pass "no filter" or "no end", which their SQL tests with IS NULL or coalesce.
template <class T>
void bind_opt(SQLite::Statement &q, int index, const std::optional<T> &v) {
  if (v) {
    if constexpr (std::is_same_v<T, bool>) {
      q.bind(index, *v ? 1 : 0);
    } else {
      q.bind(index, *v);
    }
  } else {
    // Binding an index without a value binds NULL.
    q.bind(index);
  }
}

// The row helpers read columns by position, so each list and its helper must change together. Here
// the braces also fill TenantRow in the order its fields are declared.
const char *const kTenantColumns = "id, slug, name, tenant_logo, org_logo";
TenantRow tenant_from(SQLite::Statement &q) {
  return {q.getColumn(0).getString(), q.getColumn(1).getString(), q.getColumn(2).getString(),
          opt_text(q.getColumn(3)), opt_text(q.getColumn(4))};
}

const char *const kUserColumns =
    "id, tenant_id, username, display_name, password_hash, permissions, apps";
// Expects a statement already stepped onto a row, as the other row helpers do. The texts are
// copied, so the result outlives the statement.
UserRow user_from(SQLite::Statement &q) {
  UserRow u;
  u.id = q.getColumn(0).getInt64();
  u.tenant_id = q.getColumn(1).getString();
  u.username = q.getColumn(2).getString();
  u.display_name = q.getColumn(3).getString();
  u.password_hash = q.getColumn(4).getString();
  u.permissions = string_list(q.getColumn(5).getString());
  u.apps = string_list(q.getColumn(6).getString());
  return u;
}

// Qualified with s because sites_for joins site_assignments, which has a tenant_id too; a query
// using this list must name the sites table s.
const char *const kSiteColumns =
    "s.tenant_id, s.id, s.name, s.address, s.geofence_json, s.face_verification_required";
SiteRow site_from(SQLite::Statement &q) {
  return {q.getColumn(0).getString(), q.getColumn(1).getString(), q.getColumn(2).getString(),
          opt_text(q.getColumn(3)), opt_text(q.getColumn(4)), q.getColumn(5).getInt() != 0};
}

const char *const kPointColumns = "tenant_id, id, site_id, name, lat, lng, radius_meters";
// A NULL radius stays an empty optional, so callers can tell "no radius set" from a radius of 0.
CheckInPointRow point_from(SQLite::Statement &q) {
  return {q.getColumn(0).getString(), q.getColumn(1).getString(), q.getColumn(2).getString(),
          q.getColumn(3).getString(), q.getColumn(4).getDouble(), q.getColumn(5).getDouble(),
          opt_double(q.getColumn(6))};
}

const char *const kRecordColumns =
    "id, tenant_id, user_id, client_id, site_id, check_in_point_id, method, check_in_at, "
    "check_out_at, lat, lon, status, liveness_passed, face_verified, face_match_score, "
    "created_at, check_out_received_at, received_late";
// Fields are assigned one by one by column number, 0 to 17 in the order of kRecordColumns. The
// column created_at becomes received_at: it holds the service's moment of receipt, not the moment
// of the check-in.
RecordRow record_from(SQLite::Statement &q) {
  RecordRow r;
  r.id = q.getColumn(0).getInt64();
  r.tenant_id = q.getColumn(1).getString();
  r.user_id = q.getColumn(2).getInt64();
  r.client_id = q.getColumn(3).getString();
  r.site_id = q.getColumn(4).getString();
  r.check_in_point_id = opt_text(q.getColumn(5));
  r.method = q.getColumn(6).getString();
  r.check_in_at = q.getColumn(7).getInt64();
  r.check_out_at = opt_int(q.getColumn(8));
  r.lat = opt_double(q.getColumn(9));
  r.lon = opt_double(q.getColumn(10));
  r.status = q.getColumn(11).getString();
  r.liveness_passed = opt_bool(q.getColumn(12));
  r.face_verified = opt_bool(q.getColumn(13));
  r.face_match_score = opt_double(q.getColumn(14));
  r.received_at = q.getColumn(15).getInt64();
  r.check_out_received_at = opt_int(q.getColumn(16));
  r.received_late = q.getColumn(17).getInt() != 0;
  return r;
}

}  // namespace

// Exact, case-sensitive match on the whole permission name; there are no wildcards or implied
// permissions.
bool UserRow::has_permission(const std::string &p) const {
  return std::find(permissions.begin(), permissions.end(), p) != permissions.end();
}

// Throws when the file cannot be opened, comes from a newer schema, or fails to upgrade, so a
// constructed Store has a usable database.
Store::Store(const Options &options) {
  db_ = std::make_unique<SQLite::Database>(options.file.string(),
                                           SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  // Waits up to five seconds for a lock held by another connection, such as a second process,
  // before failing as busy.
  db_->setBusyTimeout(5000);
  db_->exec("PRAGMA journal_mode = WAL");
  // With WAL, NORMAL keeps the database consistent after a power cut, though the last commits may
  // be lost.
  db_->exec("PRAGMA synchronous = NORMAL");
  db_->exec("PRAGMA foreign_keys = ON");
  // A new file reports 0, which is how an empty database is told from one to upgrade.
  const int version = db_->execAndGet("PRAGMA user_version").getInt();
  if (version > kSchemaVersion) {
    throw std::runtime_error("the database " + options.file.string() +
                             " was written by a newer vxgo-service");
  }
  // Tables, version number and demo data commit together. If seeding throws, the version goes back
  // to 0 and the next start begins afresh instead of finding a half-filled database.
  if (version == 0) {
    transaction([&] {
      migrate();
      seed_demo(options.pbkdf2_iterations, options.now, options.demo_password);
    });
  } else if (version < kSchemaVersion) {
    // A data directory kept from an earlier build keeps its data.
    transaction([&] {
      // Each step tests the version found at opening, so they run in sequence: version 1 gets both
      // columns, version 2 only received_late. New steps belong after these, in ascending order.
      if (version < 2) db_->exec("ALTER TABLE records ADD COLUMN check_out_received_at INTEGER");
      if (version < 3) {
        db_->exec("ALTER TABLE records ADD COLUMN received_late INTEGER NOT NULL DEFAULT 0");
        // created_at has always been the moment of receipt.
        SQLite::Statement late(*db_,
                               "UPDATE records SET received_late = (created_at - check_in_at > ?)");
        // The same limit and the same strict comparison as in insert_record, so upgraded rows and
        // new ones are judged alike.
        late.bind(1, kLateReceiptMs);
        late.exec();
      }
      db_->exec("PRAGMA user_version = " + std::to_string(kSchemaVersion));
    });
  }
}

// Defined here, where SQLite::Database is a complete type, as deleting db_ requires.
Store::~Store() = default;

// Must run inside the caller's transaction, so that the tables and their version number appear
// together.
void Store::migrate() {
  db_->exec(kSchema);
  db_->exec("PRAGMA user_version = " + std::to_string(kSchemaVersion));
}

// Runs the work under the lock and commits if it returns; an exception rolls everything back and
// reaches the caller. Other threads wait until the outermost call ends, so the work should be
// short.
void Store::transaction(const std::function<void()> &work) {
  std::lock_guard lock(mutex_);
  // Called inside an outer transaction of this thread (the lock is held, so
  // no other thread can be in one): the outer one owns commit and rollback.
  if (transaction_depth_ > 0) {
    // SQLite cannot begin a transaction within another. An exception here passes into the outer
    // work and undoes that as well, unless the outer work catches it, in which case the writes
    // made so far stay part of it.
    work();
    return;
  }
  // Lowers the depth on every way out, including a throw from the work or the commit. Being
  // declared before tx, it is destroyed after it, so any rollback is finished before the depth
  // drops.
  struct Depth {
    int &d;
    explicit Depth(int &depth) : d(depth) { ++d; }
    ~Depth() { --d; }
  } guard(transaction_depth_);
  SQLite::Transaction tx(*db_);
  work();
  tx.commit();
}

std::optional<TenantRow> Store::tenant_by_slug(const std::string &slug) {
  std::lock_guard lock(mutex_);
  SQLite::Statement q(*db_, std::string("SELECT ") + kTenantColumns +
                                " FROM tenants WHERE slug = ?");
  q.bind(1, slug);
  if (!q.executeStep()) return std::nullopt;
  return tenant_from(q);
}

std::optional<TenantRow> Store::tenant_by_id(const std::string &id) {
  std::lock_guard lock(mutex_);
  SQLite::Statement q(*db_, std::string("SELECT ") + kTenantColumns + " FROM tenants WHERE id = ?");
  q.bind(1, id);
  if (!q.executeStep()) return std::nullopt;
  return tenant_from(q);
}

// The column's NOCASE collation applies to this comparison, so Anna and anna find the same user.
// It folds ASCII letters only.
std::optional<UserRow> Store::user_by_username(const std::string &username) {
  std::lock_guard lock(mutex_);
  SQLite::Statement q(*db_, std::string("SELECT ") + kUserColumns +
                                " FROM users WHERE username = ?");
  q.bind(1, username);
  if (!q.executeStep()) return std::nullopt;
  return user_from(q);
}

std::optional<UserRow> Store::user_by_id(std::int64_t id) {
  std::lock_guard lock(mutex_);
  SQLite::Statement q(*db_, std::string("SELECT ") + kUserColumns + " FROM users WHERE id = ?");
  q.bind(1, id);
  if (!q.executeStep()) return std::nullopt;
  return user_from(q);
}

// Holders of attendance.read get all sites of their tenant, others only those assigned to them.
// Rows come in rowid order, which keeps the list stable between calls.
std::vector<SiteRow> Store::sites_for(const UserRow &user) {
  std::lock_guard lock(mutex_);
  std::vector<SiteRow> out;
  if (user.has_permission("attendance.read")) {
    SQLite::Statement q(*db_, std::string("SELECT ") + kSiteColumns +
                                  " FROM sites s WHERE s.tenant_id = ? ORDER BY s.rowid");
    q.bind(1, user.tenant_id);
    while (q.executeStep()) out.push_back(site_from(q));
  } else {
    // The primary key of site_assignments allows one row per site and user, so the join cannot
    // list a site twice.
    SQLite::Statement q(*db_, std::string("SELECT ") + kSiteColumns +
                                  " FROM sites s JOIN site_assignments a"
                                  " ON a.tenant_id = s.tenant_id AND a.site_id = s.id"
                                  " WHERE s.tenant_id = ? AND a.user_id = ? ORDER BY s.rowid");
    q.bind(1, user.tenant_id);
    q.bind(2, user.id);
    while (q.executeStep()) out.push_back(site_from(q));
  }
  return out;
}

// Needs the tenant as well, because two tenants may use the same site id.
std::optional<SiteRow> Store::site(const std::string &tenant_id, const std::string &site_id) {
  std::lock_guard lock(mutex_);
  SQLite::Statement q(*db_, std::string("SELECT ") + kSiteColumns +
                                " FROM sites s WHERE s.tenant_id = ? AND s.id = ?");
  q.bind(1, tenant_id);
  q.bind(2, site_id);
  if (!q.executeStep()) return std::nullopt;
  return site_from(q);
}

// Follows the same rule as sites_for; change both together. With attendance.read the answer is
// true without looking the site up, so whether it exists in the tenant is a question for site().
bool Store::may_use_site(const UserRow &user, const std::string &site_id) {
  if (user.has_permission("attendance.read")) return true;
  std::lock_guard lock(mutex_);
  SQLite::Statement q(*db_,
                      "SELECT 1 FROM site_assignments WHERE tenant_id = ? AND site_id = ? AND "
                      "user_id = ?");
  q.bind(1, user.tenant_id);
  q.bind(2, site_id);
  q.bind(3, user.id);
  return q.executeStep();
}

std::vector<CheckInPointRow> Store::check_in_points(const std::string &tenant_id,
                                                    const std::string &site_id) {
  std::lock_guard lock(mutex_);
  SQLite::Statement q(*db_, std::string("SELECT ") + kPointColumns +
                                " FROM check_in_points WHERE tenant_id = ? AND site_id = ?"
                                " ORDER BY rowid");
  q.bind(1, tenant_id);
  q.bind(2, site_id);
  std::vector<CheckInPointRow> out;
  while (q.executeStep()) out.push_back(point_from(q));
  return out;
}

// Looks through the whole tenant, not one site; the row's site_id tells which site the point
// belongs to.
std::optional<CheckInPointRow> Store::check_in_point(const std::string &tenant_id,
                                                     const std::string &point_id) {
  std::lock_guard lock(mutex_);
  SQLite::Statement q(*db_, std::string("SELECT ") + kPointColumns +
                                " FROM check_in_points WHERE tenant_id = ? AND id = ?");
  q.bind(1, tenant_id);
  q.bind(2, point_id);
  if (!q.executeStep()) return std::nullopt;
  return point_from(q);
}

// The table's UNIQUE constraint on these three values means at most one match. Voided records are
// found too, so a client id stays taken after voiding.
std::optional<RecordRow> Store::record_by_client_id(const std::string &tenant_id,
                                                    std::int64_t user_id,
                                                    const std::string &client_id) {
  std::lock_guard lock(mutex_);
  SQLite::Statement q(*db_, std::string("SELECT ") + kRecordColumns +
                                " FROM records WHERE tenant_id = ? AND user_id = ? AND "
                                "client_id = ?");
  q.bind(1, tenant_id);
  q.bind(2, user_id);
  q.bind(3, client_id);
  if (!q.executeStep()) return std::nullopt;
  return record_from(q);
}

// Not limited to a tenant or user; the row carries both for callers that must check them.
std::optional<RecordRow> Store::record_by_id(std::int64_t id) {
  std::lock_guard lock(mutex_);
  SQLite::Statement q(*db_, std::string("SELECT ") + kRecordColumns + " FROM records WHERE id = ?");
  q.bind(1, id);
  if (!q.executeStep()) return std::nullopt;
  return record_from(q);
}

// Finds the earliest non-voided stay of the worker that shares time with the new one. A record
// still open counts as lasting until now. Pass except_id to leave out the record being changed;
// ids start at 1, so 0 leaves out none.
std::optional<RecordRow> Store::overlapping_stay(const std::string &tenant_id,
                                                 std::int64_t user_id, UnixMs from,
                                                 std::optional<UnixMs> to, UnixMs now,
                                                 std::int64_t except_id) {
  // With a stay from 1000 to 2000, a new one from 2000 to 3000 gives max 2000 < min 2000, which is
  // false, so back-to-back stays are allowed. A new start of 1999 without an end gives 1999 <
  // min(2000, 2000), an overlap. The coalesce calls matter: min() with a NULL yields NULL, and the
  // row would be skipped.
  std::lock_guard lock(mutex_);
  // Stays are [check_in_at, check_out_at): two share time when the later
  // start lies before the earlier end. Without an end, the new stay shares
  // time with one holding its start; whatever follows that start is judged
  // when its check-out arrives.
  SQLite::Statement q(*db_, std::string("SELECT ") + kRecordColumns +
                                " FROM records WHERE tenant_id = ?1 AND user_id = ?2"
                                " AND status != 'voided' AND id != ?6"
                                " AND max(check_in_at, ?3) < min(coalesce(check_out_at, ?5),"
                                " coalesce(?4, ?3 + 1))"
                                " ORDER BY check_in_at LIMIT 1");
  q.bind(1, tenant_id);
  q.bind(2, user_id);
  q.bind(3, from);
  bind_opt(q, 4, to);
  q.bind(5, now);
  q.bind(6, except_id);
  if (!q.executeStep()) return std::nullopt;
  return record_from(q);
}

// The records_one_open index guarantees at most one such row, so no ordering is needed.
std::optional<RecordRow> Store::open_record(const std::string &tenant_id, std::int64_t user_id) {
  std::lock_guard lock(mutex_);
  SQLite::Statement q(*db_, std::string("SELECT ") + kRecordColumns +
                                " FROM records WHERE tenant_id = ? AND user_id = ? AND "
                                "status = 'open'");
  q.bind(1, tenant_id);
  q.bind(2, user_id);
  if (!q.executeStep()) return std::nullopt;
  return record_from(q);
}

// Stores the record and returns it as stored. The id, received_at and received_late of the input
// are ignored and worked out here. A second open record for the worker, or a repeated client id,
// breaks a unique index and makes exec throw.
RecordRow Store::insert_record(const RecordRow &r, UnixMs now) {
  std::lock_guard lock(mutex_);
  SQLite::Statement q(*db_,
                      "INSERT INTO records(tenant_id, user_id, client_id, site_id, "
                      "check_in_point_id, method, check_in_at, check_out_at, lat, lon, status, "
                      "liveness_passed, face_verified, face_match_score, created_at, "
                      "check_out_received_at, received_late) "
                      "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  q.bind(1, r.tenant_id);
  q.bind(2, r.user_id);
  q.bind(3, r.client_id);
  q.bind(4, r.site_id);
  bind_opt(q, 5, r.check_in_point_id);
  q.bind(6, r.method);
  q.bind(7, r.check_in_at);
  bind_opt(q, 8, r.check_out_at);
  bind_opt(q, 9, r.lat);
  bind_opt(q, 10, r.lon);
  q.bind(11, r.status);
  bind_opt(q, 12, r.liveness_passed);
  bind_opt(q, 13, r.face_verified);
  bind_opt(q, 14, r.face_match_score);
  q.bind(15, now);
  RecordRow stored = r;
  // Records laid down closed (the demo history) say when their check-out
  // arrived, or arrived whole.
  if (r.check_out_at) {
    stored.check_out_received_at = r.check_out_received_at.value_or(now);
  } else {
    stored.check_out_received_at.reset();
  }
  bind_opt(q, 16, stored.check_out_received_at);
  // Measured from the check-in to its receipt, whatever the check-out says; a delay of exactly
  // kLateReceiptMs is not late.
  stored.received_late = now - r.check_in_at > kLateReceiptMs;
  q.bind(17, stored.received_late ? 1 : 0);
  q.exec();
  // Belongs to this insert because the lock is still held; another thread's insert could otherwise
  // replace it.
  stored.id = db_->getLastInsertRowid();
  stored.received_at = now;
  return stored;
}

// Only an open record changes. One already closed or voided comes back as it stands, with its
// first check-out time intact, so callers should look at the returned row. An unknown id throws.
RecordRow Store::close_record(std::int64_t id, UnixMs check_out_at, UnixMs now) {
  std::lock_guard lock(mutex_);
  SQLite::Statement q(*db_,
                      "UPDATE records SET check_out_at = ?, check_out_received_at = ?, "
                      "status = 'closed' WHERE id = ? AND status = 'open'");
  q.bind(1, check_out_at);
  q.bind(2, now);
  q.bind(3, id);
  q.exec();
  // Read back under the same lock, so no other thread can change the row between the update and
  // the read.
  auto r = record_by_id(id);
  if (!r) throw std::logic_error("closed a record that does not exist");
  return *r;
}

// Works from any status and keeps the row and its times. Voiding an open record takes it out of
// records_one_open, so the worker can check in again. An unknown id changes nothing and gives an
// empty result.
std::optional<RecordRow> Store::void_record(std::int64_t id) {
  std::lock_guard lock(mutex_);
  SQLite::Statement q(*db_, "UPDATE records SET status = 'voided' WHERE id = ?");
  q.bind(1, id);
  q.exec();
  return record_by_id(id);
}

// Newest first, with the id settling equal check-in times. Both bounds include their own moment,
// an absent bound is no limit, and voided records are listed too.
std::vector<RecordRow> Store::history(const std::string &tenant_id, std::int64_t user_id,
                                      std::optional<UnixMs> from, std::optional<UnixMs> to,
                                      int limit) {
  std::lock_guard lock(mutex_);
  SQLite::Statement q(*db_, std::string("SELECT ") + kRecordColumns +
                                " FROM records WHERE tenant_id = ? AND user_id = ?"
                                " AND (?3 IS NULL OR check_in_at >= ?3)"
                                " AND (?4 IS NULL OR check_in_at <= ?4)"
                                " ORDER BY check_in_at DESC, id DESC LIMIT ?5");
  // The two plain ? marks take numbers 1 and 2, which is why the numbered ones start at ?3.
  // Numbering lets one bound value serve both the NULL test and the comparison.
  q.bind(1, tenant_id);
  q.bind(2, user_id);
  bind_opt(q, 3, from);
  bind_opt(q, 4, to);
  q.bind(5, limit);
  std::vector<RecordRow> out;
  while (q.executeStep()) out.push_back(record_from(q));
  return out;
}

// Spans all tenants, oldest id first. Each filter applies only when given; with neither, the first
// limit rows come back.
std::vector<RecordRow> Store::records(const std::optional<std::string> &client_id,
                                      const std::optional<std::int64_t> &user_id, int limit) {
  std::lock_guard lock(mutex_);
  SQLite::Statement q(*db_, std::string("SELECT ") + kRecordColumns +
                                " FROM records WHERE (?1 IS NULL OR client_id = ?1)"
                                " AND (?2 IS NULL OR user_id = ?2) ORDER BY id LIMIT ?3");
  bind_opt(q, 1, client_id);
  bind_opt(q, 2, user_id);
  q.bind(3, limit);
  std::vector<RecordRow> out;
  while (q.executeStep()) out.push_back(record_from(q));
  return out;
}

// SQL cannot match a password against stored hashes, so each user's hash is verified in turn until
// one fits. The cost grows with the number of users, and the lock is held throughout.
bool Store::any_user_with_password(const std::string &password) {
  std::lock_guard lock(mutex_);
  SQLite::Statement q(*db_, "SELECT password_hash FROM users");
  while (q.executeStep()) {
    if (verify_password(password, q.getColumn(0).getString())) return true;
  }
  return false;
}

// Leaves out enrolled_at, which is stored but has no part in the returned row.
std::optional<FaceEnrollmentRow> Store::face_enrollment(std::int64_t user_id) {
  std::lock_guard lock(mutex_);
  SQLite::Statement q(*db_,
                      "SELECT user_id, model, consent_at, validation_status, photo_count FROM "
                      "face_enrollments WHERE user_id = ?");
  q.bind(1, user_id);
  if (!q.executeStep()) return std::nullopt;
  return FaceEnrollmentRow{q.getColumn(0).getInt64(), q.getColumn(1).getString(),
                           q.getColumn(2).getInt64(), q.getColumn(3).getString(),
                           q.getColumn(4).getInt()};
}

// One row per user: a repeated enrollment replaces every value of the earlier one, including the
// consent time, where excluded means the row that was to be inserted. An unknown user fails the
// foreign key and throws.
void Store::save_face_enrollment(const FaceEnrollmentRow &row, UnixMs now) {
  std::lock_guard lock(mutex_);
  SQLite::Statement q(*db_,
                      "INSERT INTO face_enrollments(user_id, model, consent_at, "
                      "validation_status, photo_count, enrolled_at) VALUES(?, ?, ?, ?, ?, ?) "
                      "ON CONFLICT(user_id) DO UPDATE SET model = excluded.model, "
                      "consent_at = excluded.consent_at, validation_status = "
                      "excluded.validation_status, photo_count = excluded.photo_count, "
                      "enrolled_at = excluded.enrolled_at");
  q.bind(1, row.user_id);
  q.bind(2, row.model);
  q.bind(3, row.consent_at);
  q.bind(4, row.validation_status);
  q.bind(5, row.photo_count);
  q.bind(6, now);
  q.exec();
}

bool Store::delete_face_enrollment(std::int64_t user_id) {
  std::lock_guard lock(mutex_);
  SQLite::Statement q(*db_, "DELETE FROM face_enrollments WHERE user_id = ?");
  q.bind(1, user_id);
  // exec returns the number of rows deleted, so false means the user had no enrollment.
  return q.exec() > 0;
}

}  // namespace vxgo::service
