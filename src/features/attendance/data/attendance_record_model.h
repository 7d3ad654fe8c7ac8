#pragma once

#include "core/database/tables.h"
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
};

}  // namespace vxgo
