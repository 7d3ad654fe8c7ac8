#include "features/attendance/face/data/face_enrollment_status_model.h"

#include "core/network/json_read.h"

namespace vxgo {

namespace {

FaceValidationStatus validationStatusOf(const std::optional<QString>& text) {
    if (text == QLatin1String("pending")) return FaceValidationStatus::pending;
    if (text == QLatin1String("approved")) return FaceValidationStatus::approved;
    if (text == QLatin1String("rejected")) return FaceValidationStatus::rejected;
    return FaceValidationStatus::notEnrolled;
}

}  // namespace

FaceEnrollmentStatus FaceEnrollmentStatusModel::fromJson(const Json& json) {
    // All four are checked before any is used, so a wrong type is never
    // hidden by a member that happens to be read first.
    const auto consentText = json_read::stringOrNone(json, "consent_at");
    const auto model = json_read::stringOrNone(json, "model");
    const auto modelVersion = json_read::stringOrNone(json, "model_version");
    const auto validation = json_read::stringOrNone(json, "validation_status");

    FaceEnrollmentStatus status;
    const Json* enrolled = json_read::member(json, "enrolled");
    status.enrolled = enrolled && enrolled->is_boolean() && enrolled->get<bool>();
    status.modelVersion = model ? model : modelVersion;
    if (consentText) {
        try {
            status.consentAt = parseIsoDateTime(*consentText);
        } catch (const JsonTypeError&) {
            // Not a date-time: no consent time.
        }
    }
    status.validationStatus = validationStatusOf(validation);
    return status;
}

}  // namespace vxgo
