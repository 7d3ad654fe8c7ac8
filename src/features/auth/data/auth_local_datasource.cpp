#include "features/auth/data/auth_local_datasource.h"

#include "core/platform/app_version.h"
#include "core/platform/secure_store.h"

namespace vxgo {

namespace {
const QString kAppVersionKey = QStringLiteral("app_version");
}

AuthLocalDatasource::AuthLocalDatasource(std::shared_ptr<SecureStore> store,
                                         std::shared_ptr<const AppVersion> version)
    : _store(std::move(store)), _version(std::move(version)) {}

QCoro::Task<> AuthLocalDatasource::clearSessionIfVersionChanged() {
    auto store = _store;  // the coroutine must not depend on `this` once suspended
    const QString current = _version->text();
    const auto stored = co_await store->read(kAppVersionKey);
    if (stored == current) co_return;
    co_await store->removeAll();
    co_await store->write(kAppVersionKey, current);
}

}  // namespace vxgo
