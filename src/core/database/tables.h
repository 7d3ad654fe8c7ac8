/*
 * Describes the local tables as compile-time data that the generic code in TableOps turns into
 * SQL. For each table, a row record holds one fully read row, a companion holds the fields that a
 * single write carries, and a description struct ties both to the column list. TableOps pairs them
 * by position: index i in `columns`, `rowFields()` and `companionFields()` must mean the same
 * column, and SELECT lists, decoding, inserts and updates rest on that. The Column constants serve
 * only predicates and orderings, so adding one leaves the schema and the reads unchanged.
 */
#pragma once

// The six tables of the local database: their row records, partial rows and
// column descriptions.

#include "core/database/table.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace vxgo {

// ---- attendance_records_table --------------------------------------------
struct AttendanceRecordsTableData {
    // The status report compares this with `client_id`, or else `record_id`, in an attendance
    // outbox payload to find the entry's owner. It has to be the id those payloads carry, not
    // `remoteId`.
    QString id;
    QString tenantId;
    QString siteId;
    // Optional here goes with nullable in `columns`: decoding a NULL into a plain QString throws,
    // so changing one of the two means changing the other.
    std::optional<QString> checkInPointId;
    QString userId;
    QDateTime checkInAt;
    std::optional<QDateTime> checkOutAt;
    QString method;
    std::optional<double> checkInLat;
    std::optional<double> checkInLng;
    // Three states: empty is stored as NULL, false as 0 and true as 1. Code that treats empty as
    // false loses the difference.
    std::optional<bool> livenessPassed;
    std::optional<bool> faceVerified;
    std::optional<double> faceMatchScore;
    std::optional<QString> remoteId;
    // Only a start value for records built in code, since decoding overwrites it. An insert that
    // leaves the field out gets the column default "0" instead, so the two should stay equal.
    bool isSynced = false;
    // Set when the worker dismissed the record's refused entry: the service
    // never received it, and this says why.
    std::optional<QString> unsentReason;
    bool operator==(const AttendanceRecordsTableData&) const = default;
};

// An absent field is left out of the SQL, while a present field holding an empty optional writes
// NULL. With `checkOutAt` absent an update keeps the stored time; with it set to std::nullopt the
// update clears it.
struct AttendanceRecordsTableCompanion {
    Value<QString> id;
    Value<QString> tenantId;
    Value<QString> siteId;
    Value<std::optional<QString>> checkInPointId;
    Value<QString> userId;
    Value<QDateTime> checkInAt;
    Value<std::optional<QDateTime>> checkOutAt;
    Value<QString> method;
    Value<std::optional<double>> checkInLat;
    Value<std::optional<double>> checkInLng;
    Value<std::optional<bool>> livenessPassed;
    Value<std::optional<bool>> faceVerified;
    Value<std::optional<double>> faceMatchScore;
    Value<std::optional<QString>> remoteId;
    Value<bool> isSynced;
    Value<std::optional<QString>> unsentReason;
    // Presence counts in the comparison: an absent `remoteId` is not equal to one that is present
    // and NULL.
    bool operator==(const AttendanceRecordsTableCompanion&) const = default;
};

struct AttendanceRecordsTable {
    using Row = AttendanceRecordsTableData;
    using Companion = AttendanceRecordsTableCompanion;
    static constexpr const char* name = "attendance_records_table";
    // The entries are positional: name, type, nullable, default, primary key, auto-increment. The
    // key must come first, as the upsert checks at compile time and then takes field 0 as the key.
    // A column that is neither nullable, defaulted nor auto-incremented must be given on insert,
    // or the insert throws before any SQL runs. The array size must equal the number of entries,
    // because it sets how many columns are selected.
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
    // Decoding writes the i-th selected value through the i-th pointer. Swapping two pointers of
    // the same type, such as `tenantId` and `siteId`, still compiles but fills each field from the
    // other's column.
    static constexpr auto rowFields() {
        return std::make_tuple(&Row::id, &Row::tenantId, &Row::siteId, &Row::checkInPointId, &Row::userId,
                               &Row::checkInAt, &Row::checkOutAt, &Row::method, &Row::checkInLat,
                               &Row::checkInLng, &Row::livenessPassed, &Row::faceVerified,
                               &Row::faceMatchScore, &Row::remoteId, &Row::isSynced, &Row::unsentReason);
    }
    // The position here becomes the column index of a write. A companion with only `isSynced` set
    // to true yields the pair (14, 1), and column 14 is "is_synced", so an update sets just that
    // column.
    static constexpr auto companionFields() {
        return std::make_tuple(&Companion::id, &Companion::tenantId, &Companion::siteId,
                               &Companion::checkInPointId, &Companion::userId, &Companion::checkInAt,
                               &Companion::checkOutAt, &Companion::method, &Companion::checkInLat,
                               &Companion::checkInLng, &Companion::livenessPassed, &Companion::faceVerified,
                               &Companion::faceMatchScore, &Companion::remoteId, &Companion::isSynced,
                               &Companion::unsentReason);
    }
    static constexpr Column<QString> id{"id"};
    static constexpr Column<QString> tenantId{"tenant_id"};
    static constexpr Column<QString> siteId{"site_id"};
    static constexpr Column<QString> checkInPointId{"check_in_point_id"};
    static constexpr Column<QString> userId{"user_id"};
    // Bounds are cut to whole seconds like the stored values. `lessThan` with 10:00:00.900 binds
    // 10:00:00 and so leaves out a record made at 10:00:00, whereas `atMost` with the same bound
    // includes it.
    static constexpr Column<QDateTime> checkInAt{"check_in_at"};
    // Typed without the optional, so NULL can't be passed as a value: use `isNull()` to find
    // records with no check-out. Range predicates such as `atMost` skip those records, as SQL
    // comparisons with NULL are not true.
    static constexpr Column<QDateTime> checkOutAt{"check_out_at"};
    static constexpr Column<QString> method{"method"};
    // `notEquals` is built with IS NOT, so it also matches records whose remote id is NULL.
    static constexpr Column<QString> remoteId{"remote_id"};
    static constexpr Column<bool> isSynced{"is_synced"};
    static constexpr Column<QString> unsentReason{"unsent_reason"};
};

// ---- sites_table ---------------------------------------------------------
struct SitesTableData {
    QString id;
    QString tenantId;
    QString name;
    std::optional<QString> address;
    std::optional<QString> geofenceJson;
    bool faceVerificationRequired = false;
    // Has no column default, so a new site must supply it. An update that leaves it absent doesn't
    // write it, so callers that change a site pass the new time themselves.
    QDateTime updatedAt;
    bool operator==(const SitesTableData&) const = default;
};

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
    // A new site needs id, tenant_id, name and updated_at; the other columns fall back to NULL or
    // to 0.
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
    // The trailing underscore keeps this column apart from `name`, which TableOps reads as the
    // table's name.
    static constexpr Column<QString> name_{"name"};
    static constexpr Column<QDateTime> updatedAt{"updated_at"};
};

// ---- check_in_points_table -----------------------------------------------
struct CheckInPointsTableData {
    QString id;
    QString tenantId;
    QString siteId;
    QString name;
    // The zero is only a start value in memory. The column has no default, so an insert without
    // `lat` throws rather than storing 0.
    double lat = 0;
    double lng = 0;
    // The same 50 appears as the SQL default in `columns`; change both together, or points built
    // in code and points inserted without a radius will differ.
    qint64 radiusMeters = 50;
    QDateTime updatedAt;
    bool operator==(const CheckInPointsTableData&) const = default;
};

// A partial companion is enough to upsert an existing point: id plus `radiusMeters` 80 changes
// only the radius. If no such id is stored, the update matches no row, the insert that follows
// throws for the lacking tenant_id, and the whole `upsertAll` batch is undone.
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

// ---- work_orders_table ---------------------------------------------------
struct WorkOrdersTableData {
    QString id;
    QString tenantId;
    QString title;
    QString siteId;
    // The status report takes this as the owner of pending work-order entries, including those
    // that name only an item. Its SQL spells out "assigned_to_id", so a renamed column must be
    // changed there too.
    QString assignedToId;
    QString status;
    QDateTime dueDate;
    std::optional<QString> notes;
    QDateTime updatedAt;
    // Dates compare to the millisecond but are stored in whole seconds. A due date of
    // 1700000000750 ms is saved as 1700000000 and read back as 1700000000000 ms, so a record built
    // in code may differ from its stored copy.
    bool operator==(const WorkOrdersTableData&) const = default;
};

struct WorkOrdersTableCompanion {
    Value<QString> id;
    Value<QString> tenantId;
    Value<QString> title;
    Value<QString> siteId;
    Value<QString> assignedToId;
    Value<QString> status;
    // A present but invalid date throws DatabaseException while the values are being encoded,
    // before the statement is run.
    Value<QDateTime> dueDate;
    Value<std::optional<QString>> notes;
    Value<QDateTime> updatedAt;
    bool operator==(const WorkOrdersTableCompanion&) const = default;
};

struct WorkOrdersTable {
    using Row = WorkOrdersTableData;
    using Companion = WorkOrdersTableCompanion;
    static constexpr const char* name = "work_orders_table";
    static constexpr std::array<ColumnDef, 9> columns{{
        {"id", SqlType::Text, false, nullptr, true},
        {"tenant_id", SqlType::Text},
        {"title", SqlType::Text},
        {"site_id", SqlType::Text},
        {"assigned_to_id", SqlType::Text},
        {"status", SqlType::Text},
        {"due_date", SqlType::DateTime},
        {"notes", SqlType::Text, true},
        {"updated_at", SqlType::DateTime},
    }};
    static constexpr auto rowFields() {
        return std::make_tuple(&Row::id, &Row::tenantId, &Row::title, &Row::siteId, &Row::assignedToId,
                               &Row::status, &Row::dueDate, &Row::notes, &Row::updatedAt);
    }
    static constexpr auto companionFields() {
        return std::make_tuple(&Companion::id, &Companion::tenantId, &Companion::title, &Companion::siteId,
                               &Companion::assignedToId, &Companion::status, &Companion::dueDate,
                               &Companion::notes, &Companion::updatedAt);
    }
    static constexpr Column<QString> id{"id"};
    static constexpr Column<QString> tenantId{"tenant_id"};
    static constexpr Column<QString> assignedToId{"assigned_to_id"};
    static constexpr Column<QString> status{"status"};
    // Stored as an integer count of seconds, so `asc()` sorts by instant whatever the time zone.
    static constexpr Column<QDateTime> dueDate{"due_date"};
};

// ---- work_order_items_table ----------------------------------------------
struct WorkOrderItemsTableData {
    QString id;
    // The link to the order is a plain id, as ColumnDef has no field for a foreign key. The status
    // report follows it to find the user and tenant of an item's pending change; if the order is
    // gone, the entry is listed as having no row on this device.
    QString workOrderId;
    QString tenantId;
    QString description;
    // Required on insert despite the zero here, because the column declares no default.
    qint64 quantity = 0;
    QString status;
    std::optional<QString> notes;
    bool operator==(const WorkOrderItemsTableData&) const = default;
};

struct WorkOrderItemsTableCompanion {
    Value<QString> id;
    Value<QString> workOrderId;
    Value<QString> tenantId;
    Value<QString> description;
    Value<qint64> quantity;
    Value<QString> status;
    Value<std::optional<QString>> notes;
    bool operator==(const WorkOrderItemsTableCompanion&) const = default;
};

struct WorkOrderItemsTable {
    using Row = WorkOrderItemsTableData;
    using Companion = WorkOrderItemsTableCompanion;
    static constexpr const char* name = "work_order_items_table";
    static constexpr std::array<ColumnDef, 7> columns{{
        {"id", SqlType::Text, false, nullptr, true},
        {"work_order_id", SqlType::Text},
        {"tenant_id", SqlType::Text},
        {"description", SqlType::Text},
        {"quantity", SqlType::Integer},
        {"status", SqlType::Text},
        {"notes", SqlType::Text, true},
    }};
    static constexpr auto rowFields() {
        return std::make_tuple(&Row::id, &Row::workOrderId, &Row::tenantId, &Row::description, &Row::quantity,
                               &Row::status, &Row::notes);
    }
    // Must list the fields in the order of `columns`: `quantity` is fifth in both, so a companion
    // holding quantity 3 yields the pair (4, 3).
    static constexpr auto companionFields() {
        return std::make_tuple(&Companion::id, &Companion::workOrderId, &Companion::tenantId,
                               &Companion::description, &Companion::quantity, &Companion::status,
                               &Companion::notes);
    }
    static constexpr Column<QString> id{"id"};
    static constexpr Column<QString> workOrderId{"work_order_id"};
    static constexpr Column<QString> tenantId{"tenant_id"};
    static constexpr Column<QString> status{"status"};
};

// ---- outbox_table --------------------------------------------------------
struct OutboxTableData {
    qint64 id = 0;
    // The status report joins on the exact texts 'attendance' and 'work_orders'; an entry with
    // another value gets no owner there.
    QString feature;
    QString operation;
    // JSON text. The status report reads `client_id`, `record_id`, `id` or `item_id` from it,
    // depending on the feature, and finds no owner when the text isn't valid JSON.
    QString payload;
    QString status;
    qint64 attempts = 0;
    QDateTime createdAt;
    // The service's reason for its last refusal, as the user reads it.
    std::optional<QString> lastError;
    // When a pass last tried to send it.
    std::optional<QDateTime> lastAttemptAt;
    bool operator==(const OutboxTableData&) const = default;
};

struct OutboxTableCompanion {
    // Leave absent on insert so that SQLite assigns the id, which `insert` then returns. An upsert
    // needs it present, since it looks the row up by this key and throws without it.
    Value<qint64> id;
    Value<QString> feature;
    Value<QString> operation;
    Value<QString> payload;
    Value<QString> status;
    Value<qint64> attempts;
    Value<QDateTime> createdAt;
    // To clear an earlier reason, set this to std::nullopt; leaving it absent keeps the old text.
    Value<std::optional<QString>> lastError;
    Value<std::optional<QDateTime>> lastAttemptAt;
    bool operator==(const OutboxTableCompanion&) const = default;
};

struct OutboxTable {
    using Row = OutboxTableData;
    using Companion = OutboxTableCompanion;
    static constexpr const char* name = "outbox_table";
    // The defaults are SQL literals, hence the inner quotes in "'pending'". An entry inserted with
    // only feature, operation, payload and created_at starts as pending with 0 attempts. The last
    // flag on id marks it auto-increment, which is what lets an insert omit it.
    static constexpr std::array<ColumnDef, 9> columns{{
        {"id", SqlType::Integer, false, nullptr, true, true},
        {"feature", SqlType::Text},
        {"operation", SqlType::Text},
        {"payload", SqlType::Text},
        {"status", SqlType::Text, false, "'pending'"},
        {"attempts", SqlType::Integer, false, "0"},
        {"created_at", SqlType::DateTime},
        {"last_error", SqlType::Text, true},
        {"last_attempt_at", SqlType::DateTime, true},
    }};
    static constexpr auto rowFields() {
        return std::make_tuple(&Row::id, &Row::feature, &Row::operation, &Row::payload, &Row::status,
                               &Row::attempts, &Row::createdAt, &Row::lastError, &Row::lastAttemptAt);
    }
    static constexpr auto companionFields() {
        return std::make_tuple(&Companion::id, &Companion::feature, &Companion::operation, &Companion::payload,
                               &Companion::status, &Companion::attempts, &Companion::createdAt,
                               &Companion::lastError, &Companion::lastAttemptAt);
    }
    static constexpr Column<qint64> id{"id"};
    static constexpr Column<QString> feature{"feature"};
    static constexpr Column<QString> operation{"operation"};
    // The status report selects `notEquals` "pending" to list the entries that are not waiting to
    // be sent, so a new status value shows up there without further change.
    static constexpr Column<QString> status{"status"};
    static constexpr Column<qint64> attempts{"attempts"};
    static constexpr Column<QDateTime> createdAt{"created_at"};
};

}  // namespace vxgo
