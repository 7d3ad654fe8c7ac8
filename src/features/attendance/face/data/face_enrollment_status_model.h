#pragma once

#include "core/network/http_types.h"
#include "features/attendance/face/domain/face_enrollment_status.h"

namespace vxgo {

// Reads the service's face status object.
//
// "enrolled" counts only as the JSON value true; "model" (or, when it is
// absent or null, "model_version") is the model version; an unreadable
// "consent_at" is no consent time; "validation_status" is matched exactly
// (lower case), anything else meaning not enrolled. "consent_at", "model",
// "model_version" and "validation_status" must each be text or null:
// another type raises JsonTypeError, which no repository converts.
class FaceEnrollmentStatusModel {
public:
    static FaceEnrollmentStatus fromJson(const Json& json);
};

}  // namespace vxgo
