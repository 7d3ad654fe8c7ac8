/*
 * Describes three SQL tables as compile-time data that generic table code can use to create, read
 * and write them. Each table is a trio: a row struct of plain values, a companion struct for
 * partial writes, and a static-only table struct that ties both to the column list. Rows come out
 * as the first, writes go in as the second, and the Column constants build conditions and sort
 * orders. The field tuples carry no column names, so their order must stay the order of `columns`.
 * A new column therefore touches both structs, the list with its count, and both tuples.
 */
#pragma once

// The attendance feature's tables: sites and check-in points (copies of what
// the service holds) and the worker's attendance records (some of which the
// service has not seen yet). Their row records, partial rows and columns, and
// their part of the database's schema.

#include "core/database/database_schema.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace vxgo {

// ---- attendance_records_table --------------------------------------------
struct AttendanceRecordsTableData {
    QString id;
    QString tenantId;
    QString siteId;
    // Optional members here pair with the columns marked nullable in
    // AttendanceRecordsTable::columns; the two must change together.
    std::optional<QString> checkInPointId;
    QString userId;
    QDateTime checkInAt;
    // Empty while the stay is open; a check-out fills it in.
    std::optional<QDateTime> checkOutAt;
    QString method;
    std::optional<double> checkInLat;
    std::optional<double> checkInLng;
    // Three states: empty means no result was recorded, which is different from a recorded false.
    std::optional<bool> livenessPassed;
    std::optional<bool> faceVerified;
    std::optional<double> faceMatchScore;
    // Can be empty, so a row can be stored before any remote id is known. The row's key is `id`,
    // not this.
    std::optional<QString> remoteId;
    // Starts false, like the column's default of 0. The schema upgrade carries over only rows
    // where this is not 1, so a row marked true too early would be left behind by a version
    // change.
    bool isSynced = false;
    // Set when the worker dismissed the record's refused entry: the service
    // never received it, and this says why.
    std::optional<QString> unsentReason;
    // Compares every member, with the doubles compared exactly and two empty optionals counting as
    // equal.
    bool operator==(const AttendanceRecordsTableData&) const = default;
};

// Each member is wrapped in Value, so a write can name just the columns it concerns. Columns that
// may not be null wrap the plain type, so a null cannot be put into them by mistake.
struct AttendanceRecordsTableCompanion {
    Value<QString> id;
    Value<QString> tenantId;
    Value<QString> siteId;
    Value<std::optional<QString>> checkInPointId;
    Value<QString> userId;
    Value<QDateTime> checkInAt;
    // Two layers with separate meanings: the Value tells whether the column is given at all, the
    // optional inside it whether the given value is NULL. Leaving it unset is therefore not the
    // same as setting it to nullopt, which clears a check-out time.
    Value<std::optional<QDateTime>> checkOutAt;
    Value<QString> method;
    Value<std::optional<double>> checkInLat;
    Value<std::optional<double>> checkInLng;
    Value<std::optional<bool>> livenessPassed;
    Value<std::optional<bool>> faceVerified;
    Value<std::optional<double>> faceMatchScore;
    Value<std::optional<QString>> remoteId;
    // An insert that omits this column gets the SQL default 0, so the row counts as not
    // synchronised.
    Value<bool> isSynced;
    Value<std::optional<QString>> unsentReason;
    bool operator==(const AttendanceRecordsTableCompanion&) const = default;
};

struct AttendanceRecordsTable {
    using Row = AttendanceRecordsTableData;
    using Companion = AttendanceRecordsTableCompanion;
    // The schema upgrade looks the old table up under this name. With a different name here it
    // would not find the existing table and would return before carrying any unsynchronised row.
    static constexpr const char* name = "attendance_records_table";
    // The third value of an entry is true exactly where the row member is optional; the fourth is
    // the SQL default. The upgrade matches old and new columns by these names: a renamed nullable
    // column loses its old values, and a new column for which required() holds makes the upgrade
    // keep the old table aside instead of copying from it. Raise the count with each new entry,
    // since a count that is too high pads the array with an empty definition.
    static constexpr std::array<ColumnDef, 16> columns{{
        {"id", SqlType::Text, false, nullptr, true},
        {"tenant_id", SqlType::Text},
        {"site_id", SqlType::Text},
        {"check_in_point_id", SqlType::Text, true},
        {"user_id", SqlType::Text},
        {"check_in_at", SqlType::DateTime},
        {"check_out_at", SqlType::DateTime, true},
        {"method", SqlType::Text},
        {"check_in_lat", SqlType::Real, true},
        {"check_in_lng", SqlType::Real, true},
        {"liveness_passed", SqlType::Boolean, true},
        {"face_verified", SqlType::Boolean, true},
        {"face_match_score", SqlType::Real, true},
        {"remote_id", SqlType::Text, true},
        {"is_synced", SqlType::Boolean, false, "0"},
        {"unsent_reason", SqlType::Text, true},
    }};
    // Entry n belongs to entry n of `columns`: the seventh is checkOutAt, as the seventh column is
    // check_out_at. Swapping two members of the same type, such as checkInLat and checkInLng,
    // would still compile and mix up their values.
    static constexpr auto rowFields() {
        return std::make_tuple(&Row::id, &Row::tenantId, &Row::siteId, &Row::checkInPointId, &Row::userId,
                               &Row::checkInAt, &Row::checkOutAt, &Row::method, &Row::checkInLat,
                               &Row::checkInLng, &Row::livenessPassed, &Row::faceVerified,
                               &Row::faceMatchScore, &Row::remoteId, &Row::isSynced, &Row::unsentReason);
    }
    // Same order as rowFields(), but pointing into the companion.
    static constexpr auto companionFields() {
        return std::make_tuple(&Companion::id, &Companion::tenantId, &Companion::siteId,
                               &Companion::checkInPointId, &Companion::userId, &Companion::checkInAt,
                               &Companion::checkOutAt, &Companion::method, &Companion::checkInLat,
                               &Companion::checkInLng, &Companion::livenessPassed, &Companion::faceVerified,
                               &Companion::faceMatchScore, &Companion::remoteId, &Companion::isSynced,
                               &Companion::unsentReason);
    }
    // The strings in these constants must repeat names from `columns` exactly; the compiler does
    // not compare them, so a typo shows up only when a query runs.
    static constexpr Column<QString> id{"id"};
    static constexpr Column<QString> tenantId{"tenant_id"};
    static constexpr Column<QString> siteId{"site_id"};
    // Typed by the plain value although the row member is optional, so a condition compares
    // against a QString directly.
    static constexpr Column<QString> checkInPointId{"check_in_point_id"};
    static constexpr Column<QString> userId{"user_id"};
    // Second column of the history index, after user_id; a range over it uses the index well only
    // when the user is fixed too.
    static constexpr Column<QDateTime> checkInAt{"check_in_at"};
    static constexpr Column<QDateTime> checkOutAt{"check_out_at"};
    static constexpr Column<QString> method{"method"};
    static constexpr Column<QString> remoteId{"remote_id"};
    static constexpr Column<bool> isSynced{"is_synced"};
    static constexpr Column<QString> unsentReason{"unsent_reason"};
    // The history read selects one worker's rows by check-in time; without
    // this index it scans the whole table.
    static constexpr auto historyIndexName = "attendance_records_user_check_in_idx";
};

// ---- sites_table ---------------------------------------------------------
struct SitesTableData {
    QString id;
    QString tenantId;
    QString name;
    std::optional<QString> address;
    // JSON text written by SiteModel::toCompanion. NULL stands for a site without a geofence, and
    // text that cannot be read is treated the same way.
    std::optional<QString> geofenceJson;
    bool faceVerificationRequired = false;
    // Given by the caller of SiteModel::toCompanion, not read from the service's site object.
    QDateTime updatedAt;
    bool operator==(const SitesTableData&) const = default;
};

// SiteModel::toCompanion sets all seven members, so storing a site again also clears an address or
// geofence it no longer has.
struct SitesTableCompanion {
    Value<QString> id;
    Value<QString> tenantId;
    Value<QString> name;
    Value<std::optional<QString>> address;
    Value<std::optional<QString>> geofenceJson;
    Value<bool> faceVerificationRequired;
    Value<QDateTime> updatedAt;
    bool operator==(const SitesTableCompanion&) const = default;
};

struct SitesTable {
    using Row = SitesTableData;
    using Companion = SitesTableCompanion;
    static constexpr const char* name = "sites_table";
    // Order matters to both tuples below. Only address and geofence_json may be NULL.
    static constexpr std::array<ColumnDef, 7> columns{{
        {"id", SqlType::Text, false, nullptr, true},
        {"tenant_id", SqlType::Text},
        {"name", SqlType::Text},
        {"address", SqlType::Text, true},
        {"geofence_json", SqlType::Text, true},
        {"face_verification_required", SqlType::Boolean, false, "0"},
        {"updated_at", SqlType::DateTime},
    }};
    static constexpr auto rowFields() {
        return std::make_tuple(&Row::id, &Row::tenantId, &Row::name, &Row::address, &Row::geofenceJson,
                               &Row::faceVerificationRequired, &Row::updatedAt);
    }
    static constexpr auto companionFields() {
        return std::make_tuple(&Companion::id, &Companion::tenantId, &Companion::name, &Companion::address,
                               &Companion::geofenceJson, &Companion::faceVerificationRequired,
                               &Companion::updatedAt);
    }
    static constexpr Column<QString> id{"id"};
    static constexpr Column<QString> tenantId{"tenant_id"};
    // The trailing underscore keeps it apart from `name`, which is the table's own name.
    static constexpr Column<QString> name_{"name"};
    static constexpr Column<QDateTime> updatedAt{"updated_at"};
};

// ---- check_in_points_table -----------------------------------------------
struct CheckInPointsTableData {
    QString id;
    QString tenantId;
    QString siteId;
    QString name;
    double lat = 0;
    double lng = 0;
    // The same 50 as the column's default in CheckInPointsTable; change both together. It is 64
    // bits wide here, while the domain's CheckInPoint is filled with an int.
    qint64 radiusMeters = 50;
    QDateTime updatedAt;
    bool operator==(const CheckInPointsTableData&) const = default;
};

struct CheckInPointsTableCompanion {
    Value<QString> id;
    Value<QString> tenantId;
    Value<QString> siteId;
    Value<QString> name;
    Value<double> lat;
    Value<double> lng;
    Value<qint64> radiusMeters;
    Value<QDateTime> updatedAt;
    bool operator==(const CheckInPointsTableCompanion&) const = default;
};

struct CheckInPointsTable {
    using Row = CheckInPointsTableData;
    using Companion = CheckInPointsTableCompanion;
    static constexpr const char* name = "check_in_points_table";
    // No column here is nullable, so a point with missing values needs substitutes before it is
    // stored; CheckInPointModel::fromJson supplies them.
    static constexpr std::array<ColumnDef, 8> columns{{
        {"id", SqlType::Text, false, nullptr, true},
        {"tenant_id", SqlType::Text},
        {"site_id", SqlType::Text},
        {"name", SqlType::Text},
        {"lat", SqlType::Real},
        {"lng", SqlType::Real},
        {"radius_meters", SqlType::Integer, false, "50"},
        {"updated_at", SqlType::DateTime},
    }};
    // lat and lng are both doubles, so only their order here keeps them apart.
    static constexpr auto rowFields() {
        return std::make_tuple(&Row::id, &Row::tenantId, &Row::siteId, &Row::name, &Row::lat, &Row::lng,
                               &Row::radiusMeters, &Row::updatedAt);
    }
    static constexpr auto companionFields() {
        return std::make_tuple(&Companion::id, &Companion::tenantId, &Companion::siteId, &Companion::name,
                               &Companion::lat, &Companion::lng, &Companion::radiusMeters,
                               &Companion::updatedAt);
    }
    static constexpr Column<QString> id{"id"};
    static constexpr Column<QString> tenantId{"tenant_id"};
    static constexpr Column<QString> siteId{"site_id"};
    static constexpr Column<QString> name_{"name"};
};

// Sites, check-in points and attendance records, in this order, with what
// carries them from an older schema version and the history read's index.
std::vector<TableSchema> attendanceTables();

}  // namespace vxgo
