#pragma once

#include "core/error/result.h"
#include "core/network/http_types.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <memory>

namespace vxgo {

class HttpClient;

struct BrandInfo {
    // The tenant's logo, else the parent organisation's, else empty.
    QString logoUrl;
    // The slug itself when the service gives no name.
    QString tenantName;
    bool operator==(const BrandInfo&) const = default;
};

// The public brand lookup: proves that an access ID exists and supplies its
// logo and name. Runs on a plain client, so no token or tenant travels.
class BrandApi {
public:
    static constexpr std::chrono::seconds kReceiveTimeout{8};
    static constexpr auto kPath = "/api/v1/brand";
    static constexpr auto kMalformed = "Brand API error";

    // `serviceBaseUrl` is the service's origin, the same setting as the
    // service client's base URL.
    BrandApi(std::shared_ptr<HttpClient> plainClient, QString serviceBaseUrl,
             std::chrono::milliseconds receiveTimeout = kReceiveTimeout);
    virtual ~BrandApi() = default;

    // 404 → TenantNotFoundFailure; no answer in time → NetworkFailure;
    // malformed data → ServerFailure "Brand API error"; other statuses →
    // ServerFailure with the status code as text.
    virtual QCoro::Task<Result<BrandInfo>> fetchBrand(QString slug);

private:
    std::shared_ptr<HttpClient> _client;
    QString _url;
    std::chrono::milliseconds _receiveTimeout;
};

// Reads the lookup's answer body (nothing for an empty one). An answer that
// is no object, or whose "data" has a name or logo of another type than
// text, gives ServerFailure "Brand API error"; a logo address the window
// must not load counts as none; `slug` stands in for a missing name.
Result<BrandInfo> readBrandAnswer(const std::optional<Json>& body, const QString& slug);

// What a failed lookup means to the tenant entry (see fetchBrand).
Failure brandLookupFailure(const HttpRequestError& error);

}  // namespace vxgo
