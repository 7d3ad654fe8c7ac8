#pragma once

#include "features/attendance/data/attendance_tables.h"
#include "core/network/http_types.h"
#include "features/attendance/domain/attendance_record.h"

namespace vxgo {

// Builds records from the service's history answer and from table rows.
class AttendanceRecordModel {
public:
    // One record object of the history answer; always synchronised, its id
    // doubling as the remote id. Raises JsonTypeError when "id" or
    // "check_in_at" is missing, a date-time does not parse, or
    // "check_in_point_id", "face_verified", "status" or a location member
    // has another type.
    static AttendanceRecord fromJson(const Json& json);

    static AttendanceRecord fromRow(const AttendanceRecordsTableData& row);

    // The row to store for a stay the service holds open and this device
    // does not know, synchronised: its own client id when the service has
    // it (the very row a lost answer never let this device write), else the
    // service's id. The tenant and user fall back to the given ones.
    static AttendanceRecordsTableCompanion serviceStayRow(const Json& json, const AttendanceRecord& record,
                                                          const QString& tenantId, const QString& userId);
};

}  // namespace vxgo
