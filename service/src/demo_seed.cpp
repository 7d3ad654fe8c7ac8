// Demo data laid down on the first start. It is chosen to walk the client
// through every shape and case it must read: ids as numbers and as text,
// every geofence form, points with and without a radius, a tenant with only
// the parent organisation's logo, a voided record, users with and without
// supervisor rights and application limits.

#include "crypto.h"
#include "store.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <nlohmann/json.hpp>

namespace vxgo::service {
namespace {

using ojson = nlohmann::ordered_json;

// Times are in milliseconds: an hour is 3,600,000 and a day 86,400,000.
constexpr UnixMs kHour = 3600 * 1000;
constexpr UnixMs kDay = 24 * kHour;

// One row for users plus one site_assignments row for each entry in sites. The site ids must
// belong to the same tenant as the user.
struct DemoUser {
  std::int64_t id;
  const char *tenant;
  const char *username;
  const char *display_name;
  // Stored as JSON text. An empty list has to be given as ojson::array(), which dumps as "[]"; a
  // default ojson would dump as "null".
  ojson permissions;
  ojson apps;
  std::vector<const char *> sites;
};

// A shift placed relative to the day of seeding, so the history is recent whenever the first start
// happens. The fields are filled by position in the table below, so a new field or a changed order
// means editing each entry.
struct DemoRecord {
  std::int64_t user_id;
  const char *tenant;
  const char *site;
  std::optional<const char *> point;
  const char *method;
  int days_ago;
  // Hours after UTC midnight, as fractions: 13.3 is 13:18. Colombia is five hours behind UTC, so
  // 13.0 is 08:00 there.
  double in_hour_utc;
  double out_hour_utc;
  // Empty for the qr_code entries, which carry no position.
  std::optional<double> lat, lon;
  const char *status;
  std::optional<bool> face_verified;
  std::optional<double> face_score;
  // Sent from a device that was offline for the shift: check-in and
  // check-out arrived together after it. Others arrived as they happened.
  bool arrived_late = false;
};

}  // namespace

// Fills the tables from the outside in: tenants, their sites, the points on those sites, then
// users with their assignments. Shift records and face enrolments come last and go through the
// store's own methods instead of SQL here. Each inner block ends the life of its prepared
// statements before the next begins. All users get the same demo_password.
void Store::seed_demo(int pbkdf2_iterations, UnixMs now, const std::string &demo_password) {
  auto &db = *db_;
  {
    SQLite::Statement q(db, "INSERT INTO tenants(id, slug, name, tenant_logo, org_logo) "
                            "VALUES(?, ?, ?, ?, ?)");
    // Bindings survive a reset, so an absent value must be bound as NULL explicitly. Without that,
    // the second tenant would inherit the "brisano" logo from the first.
    const auto tenant = [&](const char *id, const char *slug, const char *name,
                            std::optional<std::string> logo, std::optional<std::string> org) {
      q.bind(1, id);
      q.bind(2, slug);
      q.bind(3, name);
      logo ? q.bind(4, *logo) : q.bind(4);
      org ? q.bind(5, *org) : q.bind(5);
      q.exec();
      // SQLite refuses new bindings on a statement that has been stepped until it is reset.
      q.reset();
    };
    // Tenant ids are text throughout, even where they look like numbers, so "1" and "lumen-co"
    // share one column.
    tenant("1", "brisano", "Brisano Instalaciones", "brisano", "vorlantix");
    tenant("lumen-co", "lumen", "Lumen Servicios Eléctricos", std::nullopt, "vorlantix");
    // Known to the service but without any logo: the client treats it as
    // not registered.
    tenant("3", "sinlogo", "Organización sin logo", std::nullopt, std::nullopt);
  }

  {
    SQLite::Statement q(db, "INSERT INTO sites(tenant_id, id, name, address, geofence_json, "
                            "face_verification_required) VALUES(?, ?, ?, ?, ?, ?)");
    // The fence description is stored whole as JSON text, so each site keeps its own form and key
    // order. Position arrays inside it put longitude first, as GeoJSON does.
    const auto site = [&](const char *tenant, const char *id, const char *name,
                          std::optional<std::string> address, const ojson &fences,
                          bool face) {
      q.bind(1, tenant);
      q.bind(2, id);
      q.bind(3, name);
      address ? q.bind(4, *address) : q.bind(4);
      q.bind(5, fences.dump());
      q.bind(6, face ? 1 : 0);
      q.exec();
      q.reset();
    };
    // "geofences" array form; a circle centred by a position array and one
    // centred by a GeoJSON Point object.
    site("1", "7", "Bodega Central", "Cra. 30 # 17-30, Bogotá",
         ojson{{"geofence", nullptr},
               {"geofences",
                ojson::array({ojson{{"id", 70},
                                    {"name", "Bodega Central"},
                                    {"type", "circle"},
                                    {"center", ojson::array({-74.08, 4.6})},
                                    {"radius_m", 150}},
                              ojson{{"id", 71},
                                    {"name", "Patio de maniobras"},
                                    {"type", "circle"},
                                    {"center",
                                     ojson{{"type", "Point"},
                                           {"coordinates", ojson::array({-74.0785, 4.6012})}}},
                                    {"radius_meters", 60}}})}},
         false);
    // GeoJSON Polygon object; its second ring (the excavation) is a hole.
    site("1", "obra-norte", "Obra Torre Norte", "Calle 116 # 15-20, Bogotá",
         ojson{{"geofence",
                ojson{{"type", "polygon"},
                      {"name", "Perímetro Torre Norte"},
                      {"boundary",
                       ojson{{"type", "Polygon"},
                             {"coordinates",
                              ojson::array({ojson::array({ojson::array({-74.0450, 4.6960}),
                                                          ojson::array({-74.0430, 4.6960}),
                                                          ojson::array({-74.0430, 4.6975}),
                                                          ojson::array({-74.0450, 4.6975}),
                                                          ojson::array({-74.0450, 4.6960})}),
                                            ojson::array({ojson::array({-74.0444, 4.6965}),
                                                          ojson::array({-74.0438, 4.6965}),
                                                          ojson::array({-74.0438, 4.6969}),
                                                          ojson::array({-74.0444, 4.6969}),
                                                          ojson::array({-74.0444, 4.6965})})})}}}}}},
         false);
    // Circle from a bare position array, no fence name.
    site("1", "12", "Oficina Chapinero", "Calle 63 # 11-40, Bogotá",
         ojson{{"geofence", ojson{{"type", "circle"},
                                  {"name", nullptr},
                                  {"center", ojson::array({-74.0636, 4.6486})},
                                  {"radius_meters", 80}}}},
         true);
    // A site with neither address nor fence; one of the records below is still placed here, with a
    // position.
    site("1", "15", "Punto Móvil Sur", std::nullopt, ojson{{"geofence", nullptr}}, false);
    // Polygon as a plain list of {lat, lng} objects.
    site("lumen-co", "planta-lumen", "Planta Lumen Medellín", "Cl. 10 # 43-12, Medellín",
         ojson{{"geofence", ojson{{"type", "polygon"},
                                  {"name", "Planta Lumen"},
                                  {"coordinates", ojson::array({ojson{{"lat", 6.2442}, {"lng", -75.5812}},
                                                                ojson{{"lat", 6.2442}, {"lng", -75.5790}},
                                                                ojson{{"lat", 6.2460}, {"lng", -75.5790}},
                                                                ojson{{"lat", 6.2460}, {"lng", -75.5812}}})}}}},
         false);
  }

  {
    SQLite::Statement q(db, "INSERT INTO check_in_points(tenant_id, id, site_id, name, lat, lng, "
                            "radius_meters) VALUES(?, ?, ?, ?, ?, ?, ?)");
    // Takes latitude before longitude, the reverse of the position arrays in the fences above.
    // Swapping them would put a point far outside Colombia.
    const auto point = [&](const char *tenant, const char *id, const char *site, const char *name,
                           double lat, double lng, std::optional<double> radius) {
      q.bind(1, tenant);
      q.bind(2, id);
      q.bind(3, site);
      q.bind(4, name);
      q.bind(5, lat);
      q.bind(6, lng);
      // The NULL matters here too: the loading dock follows a point with radius 50 and would
      // otherwise take it over.
      radius ? q.bind(7, *radius) : q.bind(7);
      q.exec();
      q.reset();
    };
    // About 33 m north and 33 m west of the centre of Bodega Central, so roughly 47 m away and
    // well inside its 150 m circle.
    point("1", "101", "7", "Puerta principal", 4.6003, -74.0803, 50.0);
    point("1", "p-7-muelle", "7", "Muelle de carga", 4.5995, -74.0795, std::nullopt);
    // Lies inside the outer ring of Torre Norte and outside the hole, whose southern edge is at
    // latitude 4.6965.
    point("1", "201", "obra-norte", "Acceso obra", 4.6962, -74.0446, 35.5);
    point("1", "301", "12", "Recepción", 4.6486, -74.0636, 25.0);
    point("lumen-co", "L-1", "planta-lumen", "Portería", 6.2450, -75.5800, 40.0);
  }

  // Ana is assigned to all four sites of tenant 1, Luis to three of them. Sofía has permissions
  // but no assigned site, although she has a shift at site 7 below.
  const std::vector<DemoUser> users = {
      {101, "1", "ana", "Ana Torres", ojson::array(), ojson::array(),
       {"7", "obra-norte", "12", "15"}},
      {102, "1", "sofia", "Sofía Ramírez",
       ojson::array({"attendance.read", "attendance.close", "attendance.check_in_point.qr_host",
                     "user.manage"}),
       ojson::array({"attendance", "work_orders"}), {}},
      {103, "1", "luis", "Luis Pérez", ojson::array(), ojson::array({"attendance"}),
       {"7", "12", "15"}},
      {201, "lumen-co", "marta", "Marta Gómez", ojson::array(), ojson::array(),
       {"planta-lumen"}},
  };
  {
    SQLite::Statement q(db, "INSERT INTO users(id, tenant_id, username, display_name, "
                            "password_hash, permissions, apps) VALUES(?, ?, ?, ?, ?, ?, ?)");
    SQLite::Statement assign(db, "INSERT INTO site_assignments(tenant_id, site_id, user_id) "
                                 "VALUES(?, ?, ?)");
    for (const auto &u : users) {
      q.bind(1, u.id);
      q.bind(2, u.tenant);
      q.bind(3, u.username);
      q.bind(4, u.display_name);
      // Hashed anew for each user, so every row has its own salt and the stored texts differ
      // despite the shared password. The PBKDF2 cost is therefore paid once per user.
      q.bind(5, hash_password(demo_password, pbkdf2_iterations));
      q.bind(6, u.permissions.dump());
      q.bind(7, u.apps.dump());
      q.exec();
      q.reset();
      // An empty list adds no assignment, as for Sofía; the four users together produce eight
      // rows.
      for (const char *site : u.sites) {
        assign.bind(1, u.tenant);
        assign.bind(2, site);
        assign.bind(3, u.id);
        assign.exec();
        assign.reset();
      }
    }
  }

  // History of the last week, closed (an open one would block the worker's
  // first check-in from a fresh client, which cannot know about it).
  const UnixMs midnight = now - (now % kDay);
  // Each entry lies at least one day back and ends before hour 24, so no shift reaches into the
  // current UTC day. Ana's two shifts five days ago do not overlap: the first ends at 17.0 and the
  // second starts at 18.0.
  const std::vector<DemoRecord> records = {
      {101, "1", "7", "101", "gps", 6, 13.0, 22.1, 4.6001, -74.0801, "closed", {}, {}},
      {101, "1", "obra-norte", "201", "qr_code", 5, 13.2, 17.0, {}, {}, "closed", {}, {}, true},
      {101, "1", "obra-norte", {}, "gps", 5, 18.0, 22.5, 4.6963, -74.0447, "closed", {}, {}},
      // A duplicate entry a supervisor cancelled.
      {101, "1", "7", "p-7-muelle", "gps", 2, 13.0, 13.3, 4.5996, -74.0796, "voided", {}, {}},
      {101, "1", "15", {}, "gps", 1, 13.1, 22.0, 4.5700, -74.1200, "closed", {}, {}},
      {103, "1", "12", "301", "gps", 3, 12.9, 21.7, 4.6487, -74.0635, "closed", true, 0.94},
      {103, "1", "7", {}, "gps", 1, 13.0, 21.0, 4.6002, -74.0799, "closed", {}, {}},
      {102, "1", "7", "101", "gps", 1, 12.5, 20.0, 4.6004, -74.0802, "closed", {}, {}},
      {201, "lumen-co", "planta-lumen", "L-1", "qr_code", 2, 12.0, 21.0, {}, {}, "closed", {}, {}},
  };
  int n = 0;
  for (const auto &r : records) {
    RecordRow row;
    row.tenant_id = r.tenant;
    row.user_id = r.user_id;
    char client_id[40];
    // Fixed ids in the form of a version 4 UUID, counted from 1, so the first record ends in
    // 000000000001 and tests can name it. The text has 36 characters and a NUL, which fits the
    // 40-byte buffer.
    std::snprintf(client_id, sizeof client_id, "00000000-0000-4000-8000-%012d", ++n);
    row.client_id = client_id;
    row.site_id = r.site;
    if (r.point) row.check_in_point_id = *r.point;
    row.method = r.method;
    // Steps back whole days from UTC midnight, then adds the hour cut to whole milliseconds. For
    // the first entry, 6 days and 13.0 hours give midnight - 518,400,000 + 46,800,000.
    row.check_in_at = midnight - r.days_ago * kDay + static_cast<UnixMs>(r.in_hour_utc * kHour);
    row.check_out_at = midnight - r.days_ago * kDay + static_cast<UnixMs>(r.out_hour_utc * kHour);
    row.lat = r.lat;
    row.lon = r.lon;
    // The cancelled entry gets its final status directly; it is not inserted first and voided
    // afterwards.
    row.status = r.status;
    // Tests whether a result is present, not whether it is true: an entry with false would be
    // filled in as well. Only Luis's shift at site 12, the one site that requires face
    // verification, has a result.
    if (r.face_verified) {
      row.liveness_passed = true;
      row.face_verified = r.face_verified;
      row.face_match_score = r.face_score;
    }
    // Received as it happened, or with the check-out when it came late, so
    // that the history shows both kinds of receipt.
    const UnixMs received =
        r.arrived_late ? *row.check_out_at + 5 * 60 * 1000 : row.check_in_at;
    // For the late entry both receipts are the same moment: check-out at 17:00 gives 17:05 for
    // each. For the others the check-in is received at check-in and the check-out at check-out.
    row.check_out_received_at = r.arrived_late ? received : *row.check_out_at;
    insert_record(row, received);
  }

  // One enrolment for each of three statuses, while Ana has none. This approved one dates from 20
  // days back, before Luis's verified shift of 3 days ago.
  save_face_enrollment({103, "vxface-2", midnight - 20 * kDay + 15 * kHour, "approved", 3}, now);
  // Dated yesterday at 14:00 UTC, so it stays in the past at whatever hour the seeding runs.
  save_face_enrollment({102, "vxface-2", midnight - 1 * kDay + 14 * kHour, "pending", 2}, now);
  save_face_enrollment({201, "vxface-1", midnight - 40 * kDay + 16 * kHour, "rejected", 1}, now);
}

}  // namespace vxgo::service
