/*
 * Converts attendance data between its three forms: the service's JSON, the app's AttendanceRecord
 * and the rows of the local table. fromJson and fromRow both end in a record, so callers need not
 * know where it came from, while serviceStayRow goes on from a record to a row to store. It takes
 * the raw JSON as well, because the record does not carry "client_id". Nothing here keeps state or
 * does any input or output.
 */
#include "features/attendance/data/attendance_record_model.h"

#include "core/network/json_read.h"

namespace vxgo {

AttendanceRecord AttendanceRecordModel::fromJson(const Json& json) {
    if (!json.is_object()) throw JsonTypeError(std::string("a record must be an object, but is ") + json.type_name());
    AttendanceRecord record;
    record.id = json_read::requiredId(json, "id");
    // An absent tenant, site or user becomes empty text rather than an error; serviceStayRow tests
    // for that emptiness to fill in the tenant and user.
    record.tenantId = json_read::textOrNone(json, "tenant_id").value_or(QString());
    record.siteId = json_read::textOrNone(json, "site_id").value_or(QString());
    record.checkInPointId = json_read::stringOrNone(json, "check_in_point_id");
    record.userId = json_read::textOrNone(json, "user_id").value_or(QString());

    const auto checkInAt = json_read::stringOrNone(json, "check_in_at");
    if (!checkInAt) throw JsonTypeError("\"check_in_at\" is missing");
    record.checkInAt = parseIsoDateTime(*checkInAt);
    if (const auto checkOutAt = json_read::stringOrNone(json, "check_out_at"))
        record.checkOutAt = parseIsoDateTime(*checkOutAt);

    const Json* method = json_read::member(json, "check_in_method");
    // The service spells it "qr_code", the table "qr". An absent member, another text or another
    // JSON type counts as gps.
    record.method = method && *method == "qr_code" ? CheckInMethod::qr : CheckInMethod::gps;

    if (const Json* location = json_read::member(json, "check_in_location"); location && location->is_object()) {
        record.checkInLat = json_read::numberOrNone(*location, "lat");
        record.checkInLng = json_read::numberOrNone(*location, "lon");  // "lon", as the service writes it
    }
    record.faceVerified = json_read::boolOrNone(json, "face_verified");
    record.status = json_read::stringOrNone(json, "status");
    // Told by newer services only; anything but true is not late.
    const Json* late = json_read::member(json, "received_late");
    // The type is tested first because get<bool>() throws on any other type; the text "true"
    // therefore gives false.
    record.receivedLate = late && late->is_boolean() && late->get<bool>();
    record.remoteId = record.id;
    record.isSynced = true;
    return record;
}

AttendanceRecord AttendanceRecordModel::fromRow(const AttendanceRecordsTableData& row) {
    AttendanceRecord record;
    record.id = row.id;
    record.tenantId = row.tenantId;
    record.siteId = row.siteId;
    record.checkInPointId = row.checkInPointId;
    record.userId = row.userId;
    record.checkInAt = row.checkInAt.toLocalTime();
    if (row.checkOutAt) record.checkOutAt = row.checkOutAt->toLocalTime();
    record.method = row.method == QLatin1String("qr") ? CheckInMethod::qr : CheckInMethod::gps;
    record.checkInLat = row.checkInLat;
    record.checkInLng = row.checkInLng;
    record.livenessPassed = row.livenessPassed;
    record.faceVerified = row.faceVerified;
    record.faceMatchScore = row.faceMatchScore;
    record.remoteId = row.remoteId;
    // Separate from remoteId: a row with a remote id that is not synchronised has changed here
    // since, and the history merge prefers it to the service's copy.
    record.isSynced = row.isSynced;
    record.unsentReason = row.unsentReason;
    return record;
}

AttendanceRecordsTableCompanion AttendanceRecordModel::serviceStayRow(const Json& json, const AttendanceRecord& r,
                                                                      const QString& tenantId, const QString& userId) {
    AttendanceRecordsTableCompanion row;
    // With "client_id" "a1" and record id "77" the row is stored as "a1"; without it, as "77".
    row.id = json_read::textOrNone(json, "client_id").value_or(r.id);
    row.tenantId = r.tenantId.isEmpty() ? tenantId : r.tenantId;
    row.siteId = r.siteId;
    row.checkInPointId = r.checkInPointId;
    row.userId = r.userId.isEmpty() ? userId : r.userId;
    row.checkInAt = r.checkInAt;
    row.method = checkInMethodName(r.method);
    row.checkInLat = r.checkInLat;
    row.checkInLng = r.checkInLng;
    row.livenessPassed = std::nullopt;
    row.faceVerified = r.faceVerified;
    row.faceMatchScore = std::nullopt;
    row.remoteId = r.remoteId;
    row.isSynced = true;
    return row;
}

}  // namespace vxgo
