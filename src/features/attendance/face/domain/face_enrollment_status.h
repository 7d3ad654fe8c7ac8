#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace vxgo {

// The service's review of a face enrolment.
enum class FaceValidationStatus { notEnrolled, pending, approved, rejected };

// Whether the service holds a face enrolment for the signed-in user.
struct FaceEnrollmentStatus {
    bool enrolled = false;
    std::optional<QString> modelVersion;  // the face model it was made with
    std::optional<QDateTime> consentAt;   // local time
    FaceValidationStatus validationStatus = FaceValidationStatus::notEnrolled;
    bool operator==(const FaceEnrollmentStatus&) const = default;
};

}  // namespace vxgo
