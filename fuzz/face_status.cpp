// The face enrolment status, as the data source unwraps the service's
// answer and reads it, and the refusals it reads from error answers.
//
// Input: the first byte picks the answer's status, the rest is its body.
// The readers are called directly; the corpus replay also sends each input
// through the real data source, which must agree.

#include "core/async/wait_for.h"
#include "core/network/http_client.h"
#include "features/attendance/face/data/face_remote_datasource.h"
#include "support/canned_http_server.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input = vxgo::fuzz::bytesOf(data, size);
    const vxgo::fuzz::CannedAnswer answer = vxgo::fuzz::answerOf(input);
    // Every body goes through the status reader, whatever the status, for
    // more of the fuzzer's inputs to reach it.
    std::optional<vxgo::FaceEnrollmentStatus> read;
    const QString readRaised = vxgo::fuzz::raisedBy([&] { read = vxgo::readFaceStatusAnswer(answer.body); });
    QString refusal;
    if (!answer.succeeded()) {
        refusal = vxgo::fuzz::raisedBy([&] { vxgo::raiseFaceRequestFailure(answer.error()); });
        if (refusal.isEmpty()) vxgo::fuzz::fail("a refused request raised nothing");
    }

    if constexpr (vxgo::fuzz::kReplaying) {
        auto s = vxgo::fuzz::served();
        static vxgo::FaceRemoteDatasourceImpl remote(s.client);
        vxgo::fuzz::serveInput(s.server, input);
        std::optional<vxgo::FaceEnrollmentStatus> fetched;
        const QString raised = vxgo::fuzz::raisedBy([&] { fetched = vxgo::waitFor(remote.getStatus()); });
        const bool agree = answer.succeeded() ? raised == readRaised && fetched == read : raised == refusal;
        if (!agree) vxgo::fuzz::fail("the data source and its readers disagree", raised);
    }
    return 0;
}
