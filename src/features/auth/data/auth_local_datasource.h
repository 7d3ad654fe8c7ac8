#pragma once

#include <QCoro/QCoroTask>

#include <memory>

namespace vxgo {

class AppVersion;
class SecureStore;

// The session's side of the secure key-value store.
class AuthLocalDatasource {
public:
    AuthLocalDatasource(std::shared_ptr<SecureStore> store, std::shared_ptr<const AppVersion> version);

    // Empties the whole store when the installed version differs from the one
    // that last ran (a first run included), then records the installed one.
    QCoro::Task<> clearSessionIfVersionChanged();

private:
    std::shared_ptr<SecureStore> _store;
    std::shared_ptr<const AppVersion> _version;
};

}  // namespace vxgo
