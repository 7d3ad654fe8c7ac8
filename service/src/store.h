#pragma once

#include "iso_time.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace SQLite {
class Database;
}

namespace vxgo::service {

struct TenantRow {
  std::string id;
  std::string slug;
  std::string name;
  std::optional<std::string> tenant_logo;  // asset name, e.g. "brisano"
  std::optional<std::string> org_logo;
};

struct UserRow {
  std::int64_t id = 0;
  std::string tenant_id;
  std::string username;
  std::string display_name;
  std::string password_hash;
  std::vector<std::string> permissions;
  std::vector<std::string> apps;

  bool has_permission(const std::string &p) const;
};

struct SiteRow {
  std::string tenant_id;
  std::string id;
  std::string name;
  std::optional<std::string> address;
  std::optional<std::string> geofence_json;  // the geofence members, as sent to clients
  bool face_verification_required = false;
};

struct CheckInPointRow {
  std::string tenant_id;
  std::string id;
  std::string site_id;
  std::string name;
  double lat = 0;
  double lng = 0;
  std::optional<double> radius_meters;
};

struct RecordRow {
  std::int64_t id = 0;
  std::string tenant_id;
  std::int64_t user_id = 0;
  std::string client_id;
  std::string site_id;
  std::optional<std::string> check_in_point_id;
  std::string method;  // "gps" or "qr_code"
  UnixMs check_in_at = 0;
  std::optional<UnixMs> check_out_at;
  std::optional<double> lat;
  std::optional<double> lon;
  std::string status;  // "open", "closed" or "voided"
  std::optional<bool> liveness_passed;
  std::optional<bool> face_verified;
  std::optional<double> face_match_score;
  // When the service received the check-in and the check-out: the moments
  // above are the device's word, these are the service's.
  UnixMs received_at = 0;
  std::optional<UnixMs> check_out_received_at;
  // The check-in reached the service well after its own moment (queued
  // offline, or sent on later): its QR code proves less about presence.
  bool received_late = false;
};

// A check-in received later than this after its moment is marked late.
inline constexpr UnixMs kLateReceiptMs = 120 * 1000;

struct FaceEnrollmentRow {
  std::int64_t user_id = 0;
  std::string model;
  UnixMs consent_at = 0;
  std::string validation_status;  // "pending", "approved" or "rejected"
  int photo_count = 0;
};

// The service's SQLite file. One connection, serialised by a recursive mutex:
// the load is tiny and it makes every multi-step rule (check-in) atomic by
// running it inside transaction().
class Store {
 public:
  struct Options {
    std::filesystem::path file;
    int pbkdf2_iterations = 100000;
    UnixMs now = 0;  // the demo history is laid out around this moment
    std::string demo_password = "demo1234";
  };
  explicit Store(const Options &options);
  ~Store();
  Store(const Store &) = delete;
  Store &operator=(const Store &) = delete;

  // Runs `work` holding the lock inside one SQLite transaction; an exception
  // rolls everything back and propagates.
  void transaction(const std::function<void()> &work);

  std::optional<TenantRow> tenant_by_slug(const std::string &slug);
  std::optional<TenantRow> tenant_by_id(const std::string &id);
  std::optional<UserRow> user_by_username(const std::string &username);
  std::optional<UserRow> user_by_id(std::int64_t id);

  // Sites the user works at; supervisors ("attendance.read") see all of the tenant's.
  std::vector<SiteRow> sites_for(const UserRow &user);
  std::optional<SiteRow> site(const std::string &tenant_id, const std::string &site_id);
  bool may_use_site(const UserRow &user, const std::string &site_id);
  std::vector<CheckInPointRow> check_in_points(const std::string &tenant_id,
                                               const std::string &site_id);
  std::optional<CheckInPointRow> check_in_point(const std::string &tenant_id,
                                                const std::string &point_id);

  std::optional<RecordRow> record_by_client_id(const std::string &tenant_id, std::int64_t user_id,
                                               const std::string &client_id);
  std::optional<RecordRow> record_by_id(std::int64_t id);
  std::optional<RecordRow> open_record(const std::string &tenant_id, std::int64_t user_id);
  // A stay of the user, other than `except_id` and not voided, sharing time
  // with [from, to) (an open stay runs up to `now`); with no `to`, one that
  // holds the moment `from`. Touching ends share no time.
  std::optional<RecordRow> overlapping_stay(const std::string &tenant_id, std::int64_t user_id,
                                            UnixMs from, std::optional<UnixMs> to, UnixMs now,
                                            std::int64_t except_id = 0);
  // `now` is the moment of receipt; a closed record keeps its own
  // check_out_received_at when it has one (the demo history), else `now`.
  RecordRow insert_record(const RecordRow &record, UnixMs now);
  RecordRow close_record(std::int64_t id, UnixMs check_out_at, UnixMs now);
  std::optional<RecordRow> void_record(std::int64_t id);
  std::vector<RecordRow> history(const std::string &tenant_id, std::int64_t user_id,
                                 std::optional<UnixMs> from, std::optional<UnixMs> to, int limit);
  // For the control endpoint: every record, whoever made it.
  std::vector<RecordRow> records(const std::optional<std::string> &client_id,
                                 const std::optional<std::int64_t> &user_id, int limit);

  // Whether any account still signs in with `password` (slow: one hash per user).
  bool any_user_with_password(const std::string &password);

  std::optional<FaceEnrollmentRow> face_enrollment(std::int64_t user_id);
  void save_face_enrollment(const FaceEnrollmentRow &row, UnixMs now);
  bool delete_face_enrollment(std::int64_t user_id);

 private:
  void migrate();
  void seed_demo(int pbkdf2_iterations, UnixMs now, const std::string &demo_password);

  std::recursive_mutex mutex_;
  int transaction_depth_ = 0;  // guarded by mutex_
  std::unique_ptr<SQLite::Database> db_;
};

}  // namespace vxgo::service
