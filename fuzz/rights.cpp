// The rights answer ("me/permissions") read into permissions and
// applications.
//
// Input: the first byte picks the answer's status, the rest is its body.
// The reader is called directly; the corpus replay also sends each input
// through the real data source, which must agree.

#include "core/async/wait_for.h"
#include "core/error/app_exception.h"
#include "core/network/http_client.h"
#include "features/auth/data/auth_remote_datasource.h"
#include "features/auth/data/session_model.h"
#include "support/canned_http_server.h"
#include "support/fuzz_support.h"

namespace {

// The answer read, or nothing when it is refused as no session's rights.
std::optional<vxgo::MeAnswer> readOrNothing(const std::optional<vxgo::Json>& body) {
    try {
        return vxgo::readMeAnswer(body);
    } catch (const vxgo::SessionFormatError&) {
        return std::nullopt;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input = vxgo::fuzz::bytesOf(data, size);
    const vxgo::fuzz::CannedAnswer answer = vxgo::fuzz::answerOf(input);
    // Every body goes through the reader, whatever the status, for more of
    // the fuzzer's inputs to reach it.
    const std::optional<vxgo::MeAnswer> read = readOrNothing(answer.body);

    if constexpr (vxgo::fuzz::kReplaying) {
        auto s = vxgo::fuzz::served();
        static vxgo::AuthRemoteDatasource remote(s.client);
        vxgo::fuzz::serveInput(s.server, input);
        bool refused = false;
        std::optional<vxgo::MeAnswer> fetched;
        try {
            fetched = vxgo::waitFor(remote.fetchMe(QStringLiteral("token")));
        } catch (const vxgo::AppException&) {
            refused = true;
        } catch (const vxgo::SessionFormatError&) {
        }
        if (refused != !answer.succeeded() || (!refused && fetched != read))
            vxgo::fuzz::fail("the data source and its reader disagree");
    }
    return 0;
}
