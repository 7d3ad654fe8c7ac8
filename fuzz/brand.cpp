// The brand answer of the tenant lookup, through the plain client: any
// answer gives a brand or a failure, and a logo address is kept only when
// the window could safely load it.

#include "core/async/wait_for.h"
#include "core/network/http_client.h"
#include "core/platform/settings.h"
#include "core/tenant/brand_api.h"
#include "support/canned_http_server.h"
#include "support/fuzz_support.h"

#include <QUrl>


extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vxgo::fuzz::served(/*plainClient=*/true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto s = vxgo::fuzz::served(/*plainClient=*/true);
    static vxgo::BrandApi api(s.client, s.origin);
    vxgo::fuzz::serveInput(s.server, vxgo::fuzz::bytesOf(data, size));
    const auto result = vxgo::waitFor(api.fetchBrand(QStringLiteral("brisano")));
    if (!result.isFailure()) {
        const QString logo = result.value().logoUrl;
        if (!logo.isEmpty()) {
            const QUrl url(logo);
            const QString scheme = url.scheme().toLower();
            const bool loadable = scheme == QLatin1String("https") ||
                                  (scheme == QLatin1String("http") && vxgo::isLoopbackHost(url.host()));
            if (!loadable) vxgo::fuzz::fail("brand logo the window must not load", logo);
        }
    }
    return 0;
}
