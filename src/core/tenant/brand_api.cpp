/*
 * Looks up a tenant's logo and name by slug and turns whatever happens into a Result. fetchBrand
 * hands copies of the members to a free coroutine, which sends the request and passes the answer
 * body to readBrandAnswer, or a request error to brandLookupFailure. Both are plain functions
 * without shared state, so they work without a client.
 */
#include "core/tenant/brand_api.h"

#include "core/network/http_client.h"
#include "core/platform/settings.h"

#include <QUrl>

#include <optional>

namespace vxgo {

namespace {

// Thrown by optionalText and caught in readBrandAnswer, so it doesn't leave this file.
struct MalformedBrand {};

// A member that must be text when present: null and absence give nothing.
std::optional<QString> optionalText(const Json& data, const char* key) {
    auto it = data.find(key);
    if (it == data.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw MalformedBrand{};
    return QString::fromStdString(it->get<std::string>());
}

// The window loads the logo from this address by itself, so it must be one
// the service URL could be: https, or plain http only on this machine. A
// file: address, or clear text across the network, is treated as no logo.
std::optional<QString> loadableLogo(const std::optional<QString>& text) {
    if (!text || text->isEmpty()) return std::nullopt;
    // A relative address such as "/logo.png" can parse as valid; the host check is what turns it
    // away.
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    const bool loadable =
        scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopbackHost(url.host()));
    return loadable ? text : std::nullopt;
}

}  // namespace

Result<BrandInfo> readBrandAnswer(const std::optional<Json>& body, const QString& slug) {
    // Stays an empty object when the body is empty or its "data" is absent or no object. That
    // still succeeds, with no logo and the slug as name.
    Json data = Json::object();
    if (body) {
        if (!body->is_object()) return ServerFailure{QString::fromLatin1(BrandApi::kMalformed)};
        auto it = body->find("data");
        if (it != body->end() && it->is_object()) data = *it;
    }
    try {
        // All three members are read before one is chosen, so an organisation logo of the wrong
        // type fails the answer even when the tenant's own logo is usable.
        const auto tenantLogo = optionalText(data, "tenant_logo_url");
        const auto orgLogo = optionalText(data, "org_logo_url");
        const auto name = optionalText(data, "tenant_name");
        BrandInfo brand;
        // The organisation's logo also steps in when the tenant's is present but not loadable.
        brand.logoUrl = loadableLogo(tenantLogo).value_or(loadableLogo(orgLogo).value_or(QString()));
        brand.tenantName = name.value_or(slug);
        return brand;
    } catch (const MalformedBrand&) {
        return ServerFailure{QString::fromLatin1(BrandApi::kMalformed)};
    }
}

Failure brandLookupFailure(const HttpRequestError& error) {
    // The kind is tested before the status, so these three count as a network failure whatever
    // else the error holds. Other kinds go by status, then by message: a 503 gives ServerFailure
    // "503".
    switch (error.kind()) {
    case HttpErrorKind::connectionError:
    case HttpErrorKind::connectionTimeout:
    case HttpErrorKind::receiveTimeout: return NetworkFailure{};
    default: break;
    }
    if (const auto status = error.statusCode()) {
        if (*status == 404) return TenantNotFoundFailure{};
        return ServerFailure{QString::number(*status)};
    }
    if (!error.message().isEmpty()) return ServerFailure{error.message()};
    return ServerFailure{QString::fromLatin1(BrandApi::kMalformed)};
}

namespace {

QString brandUrl(QString base) {
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    return base + QString::fromLatin1(BrandApi::kPath);
}

// Takes its parameters by value: the coroutine frame then owns client and texts, and the BrandApi
// may go while the request runs.
QCoro::Task<Result<BrandInfo>> lookUp(std::shared_ptr<HttpClient> client, QString url, QString slug,
                                      std::chrono::milliseconds receiveTimeout) {
    QueryParameters query;
    query.emplace_back(QStringLiteral("subdomain"), slug);
    std::optional<HttpResponse> response;
    std::optional<Failure> failure;
    try {
        response = co_await client->get(url, std::move(query), HttpHeaders(), receiveTimeout);
    } catch (const HttpRequestError& e) {
        failure = brandLookupFailure(e);
    } catch (...) {
        failure = ServerFailure{QString::fromLatin1(BrandApi::kMalformed)};
    }
    // Without a failure, get() returned and the response is set, so it can be dereferenced below.
    if (failure) co_return Result<BrandInfo>::failure(*failure);
    co_return readBrandAnswer(response->body, slug);
}

}  // namespace

BrandApi::BrandApi(std::shared_ptr<HttpClient> plainClient, QString serviceBaseUrl,
                   std::chrono::milliseconds receiveTimeout)
    : _client(std::move(plainClient)), _url(brandUrl(std::move(serviceBaseUrl))), _receiveTimeout(receiveTimeout) {}

QCoro::Task<Result<BrandInfo>> BrandApi::fetchBrand(QString slug) {
    return lookUp(_client, _url, std::move(slug), _receiveTimeout);
}

}  // namespace vxgo
