#pragma once

#include "core/error/result.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace vxgo {

class BrandApi;
class SecureStore;

// The organisation this client serves: its access ID (slug), name and logo,
// kept in the secure store. Store errors reach the caller unconverted.
class TenantConfigService {
public:
    TenantConfigService(std::shared_ptr<SecureStore> store, std::shared_ptr<BrandApi> brandApi);

    // A non-empty slug is stored.
    QCoro::Task<bool> hasTenant();
    // Stores the access ID trimmed and in lower case.
    QCoro::Task<> saveSlug(QString accessId);
    QCoro::Task<std::optional<QString>> getSlug();
    QCoro::Task<std::optional<QString>> getTenantName();
    QCoro::Task<std::optional<QString>> getLogoUrl();
    // Looks the slug up and stores its logo and name. An organisation without
    // any logo counts as not registered and nothing is written; a failed
    // lookup leaves what was stored before.
    QCoro::Task<Result<void>> refreshLogo(QString slug);
    // Forgets slug, logo and name.
    QCoro::Task<> clear();

private:
    std::shared_ptr<SecureStore> _store;
    std::shared_ptr<BrandApi> _brandApi;
};

}  // namespace vxgo
