/*
 * Keeps the tenant's slug, logo address and name under three keys of the secure store. saveSlug
 * writes only the slug, while refreshLogo fills in the other two from the brand lookup and leaves
 * the slug alone. The service caches nothing, so each getter reads the store again.
 */
#include "core/tenant/tenant_config_service.h"

#include "core/platform/secure_store.h"
#include "core/tenant/brand_api.h"

namespace vxgo {

namespace {
const QString kSlug = QStringLiteral("tenant_slug");
const QString kLogoUrl = QStringLiteral("tenant_logo_url");
const QString kName = QStringLiteral("tenant_name");
}  // namespace

// Every coroutine copies what it needs before its first suspension: the
// service may be dropped by its owner while a lookup is still running.

TenantConfigService::TenantConfigService(std::shared_ptr<SecureStore> store, std::shared_ptr<BrandApi> brandApi)
    : _store(std::move(store)), _brandApi(std::move(brandApi)) {}

QCoro::Task<bool> TenantConfigService::hasTenant() {
    auto store = _store;
    const auto slug = co_await store->read(kSlug);
    co_return slug && !slug->isEmpty();
}

// " Acme " is stored as "acme"; blank input is stored as an empty text, which hasTenant reports as
// no tenant.
QCoro::Task<> TenantConfigService::saveSlug(QString accessId) {
    auto store = _store;
    co_await store->write(kSlug, accessId.trimmed().toLower());
}

// No coroutine of its own: the store's task is returned directly, so nothing here touches the
// service after a suspension.
QCoro::Task<std::optional<QString>> TenantConfigService::getSlug() { return _store->read(kSlug); }

QCoro::Task<std::optional<QString>> TenantConfigService::getTenantName() { return _store->read(kName); }

QCoro::Task<std::optional<QString>> TenantConfigService::getLogoUrl() { return _store->read(kLogoUrl); }

QCoro::Task<Result<void>> TenantConfigService::refreshLogo(QString slug) {
    auto store = _store;
    auto brandApi = _brandApi;
    const Result<BrandInfo> brand = co_await brandApi->fetchBrand(std::move(slug));
    if (brand.isFailure()) co_return Result<void>::failure(brand.failure());
    // Checked before the first write, so the earlier logo and name stay.
    if (brand.value().logoUrl.isEmpty()) co_return Result<void>::failure(TenantNotFoundFailure{});
    co_await store->write(kLogoUrl, brand.value().logoUrl);
    co_await store->write(kName, brand.value().tenantName);
    co_return Result<void>::success();
}

QCoro::Task<> TenantConfigService::clear() {
    auto store = _store;
    // The slug goes first: should a later removal throw, hasTenant already answers false.
    co_await store->remove(kSlug);
    co_await store->remove(kLogoUrl);
    co_await store->remove(kName);
}

}  // namespace vxgo
