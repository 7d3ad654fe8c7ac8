// The rights answer ("me/permissions") read into permissions and
// applications.

#include "core/async/wait_for.h"
#include "core/error/app_exception.h"
#include "core/network/http_client.h"
#include "features/auth/data/auth_remote_datasource.h"
#include "features/auth/data/session_model.h"
#include "support/canned_http_server.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vxgo::fuzz::served();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto s = vxgo::fuzz::served();
    static vxgo::AuthRemoteDatasource remote(s.client);
    vxgo::fuzz::serveInput(s.server, vxgo::fuzz::bytesOf(data, size));
    try {
        const vxgo::MeAnswer me = vxgo::waitFor(remote.fetchMe(QStringLiteral("token")));
        (void)me;
    } catch (const vxgo::AppException&) {
    } catch (const vxgo::SessionFormatError&) {
    }
    return 0;
}
