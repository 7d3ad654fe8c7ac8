// The face enrolment status, as the object model reads it and as the data
// source unwraps the service's answer.

#include "core/async/wait_for.h"
#include "core/error/app_exception.h"
#include "core/network/http_client.h"
#include "core/network/json_read.h"
#include "features/attendance/face/data/face_enrollment_status_model.h"
#include "features/attendance/face/data/face_remote_datasource.h"
#include "support/canned_http_server.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vxgo::fuzz::served();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input = vxgo::fuzz::bytesOf(data, size);
    if (const auto body = vxgo::decodeHttpBody(input.mid(1)); body && body->is_object()) {
        try {
            (void)vxgo::FaceEnrollmentStatusModel::fromJson(*body);
        } catch (const vxgo::JsonTypeError&) {
        }
    }

    auto s = vxgo::fuzz::served();
    static vxgo::FaceRemoteDatasourceImpl remote(s.client);
    vxgo::fuzz::serveInput(s.server, input);
    try {
        (void)vxgo::waitFor(remote.getStatus());
    } catch (const vxgo::AppException&) {
    } catch (const vxgo::JsonTypeError&) {
    }
    return 0;
}
