// The brand answer of the tenant lookup: any answer gives a brand or a
// failure, and a logo address is kept only when the window could safely
// load it.
//
// Input: the first byte picks the answer's status, the rest is its body.
// The reader is called directly; the corpus replay also sends each input
// through the real lookup on the plain client, which must agree.

#include "core/async/wait_for.h"
#include "core/network/http_client.h"
#include "core/platform/settings.h"
#include "core/tenant/brand_api.h"
#include "support/canned_http_server.h"
#include "support/fuzz_support.h"

#include <QUrl>

namespace {

const QString kSlug = QStringLiteral("brisano");

void checkLogo(const vxgo::Result<vxgo::BrandInfo>& result) {
    if (result.isFailure()) return;
    const QString logo = result.value().logoUrl;
    if (logo.isEmpty()) return;
    const QUrl url(logo);
    const QString scheme = url.scheme().toLower();
    const bool loadable =
        scheme == QLatin1String("https") || (scheme == QLatin1String("http") && vxgo::isLoopbackHost(url.host()));
    if (!loadable) vxgo::fuzz::fail("brand logo the window must not load", logo);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input = vxgo::fuzz::bytesOf(data, size);
    const vxgo::fuzz::CannedAnswer answer = vxgo::fuzz::answerOf(input);
    // Every body goes through the reader, whatever the status, for more of
    // the fuzzer's inputs to reach it.
    const auto read = vxgo::readBrandAnswer(answer.body, kSlug);
    checkLogo(read);
    const auto expected =
        answer.succeeded() ? read : vxgo::Result<vxgo::BrandInfo>(vxgo::brandLookupFailure(answer.error()));

    if constexpr (vxgo::fuzz::kReplaying) {
        auto s = vxgo::fuzz::served(/*plainClient=*/true);
        static vxgo::BrandApi api(s.client, s.origin);
        vxgo::fuzz::serveInput(s.server, input);
        const auto fetched = vxgo::waitFor(api.fetchBrand(kSlug));
        if (!(fetched == expected)) vxgo::fuzz::fail("the lookup and its reader disagree");
    }
    return 0;
}
