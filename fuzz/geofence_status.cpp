// The geofence verdict for a position: the check-in page shows it or shows
// nothing, whatever the service answers.

#include "core/async/wait_for.h"
#include "core/network/http_client.h"
#include "features/attendance/data/geofence_status_api.h"
#include "support/canned_http_server.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vxgo::fuzz::served();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto s = vxgo::fuzz::served();
    static vxgo::GeofenceStatusApi api(s.client);
    vxgo::fuzz::serveInput(s.server, vxgo::fuzz::bytesOf(data, size));
    // Documented never to throw: an exception here is a finding.
    (void)vxgo::waitFor(api.check(QStringLiteral("15"), 4.6002, -74.0802));
    return 0;
}
