// The geofence verdict for a position: the check-in page shows it or shows
// nothing, whatever the service answers.
//
// Input: the first byte picks the answer's status, the rest is its body.
// The reader is called directly; the corpus replay also sends each input
// through the real request, which must agree.

#include "core/async/wait_for.h"
#include "core/network/http_client.h"
#include "features/attendance/data/geofence_status_api.h"
#include "support/canned_http_server.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input = vxgo::fuzz::bytesOf(data, size);
    const vxgo::fuzz::CannedAnswer answer = vxgo::fuzz::answerOf(input);
    // Documented never to throw: an exception here is a finding. Every body
    // goes through it, whatever the status, for more of the fuzzer's inputs
    // to reach it.
    const auto read = vxgo::readGeofenceStatus(answer.body);

    if constexpr (vxgo::fuzz::kReplaying) {
        auto s = vxgo::fuzz::served();
        static vxgo::GeofenceStatusApi api(s.client);
        vxgo::fuzz::serveInput(s.server, input);
        const auto checked = vxgo::waitFor(api.check(QStringLiteral("15"), 4.6002, -74.0802));
        if (checked != (answer.succeeded() ? read : std::nullopt))
            vxgo::fuzz::fail("the request and its reader disagree");
    }
    return 0;
}
