#pragma once

#include "features/auth/domain/session.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace vxgo {

class AppVersion;
class SecureStore;

// The session's side of the secure key-value store. Store errors
// (SecureStoreException) pass through unchanged.
class AuthLocalDatasource {
public:
    // Without a version, the installed build's version is used.
    explicit AuthLocalDatasource(std::shared_ptr<SecureStore> store,
                                 std::shared_ptr<const AppVersion> version = nullptr);

    // Empties the whole store when the installed version differs from the one
    // that last ran (a first run included), then records the installed one;
    // ends when that is done. (The program's start does the same without
    // waiting for the emptying: see FreshStartSecureStore.)
    QCoro::Task<> clearSessionIfVersionChanged();

    // The nine session entries, written at once. A session without refresh
    // token removes an older one.
    QCoro::Task<> saveSession(Session session);
    // Nothing when no access token is stored.
    QCoro::Task<std::optional<Session>> getSession();
    // The nine session entries only.
    QCoro::Task<> clearSession();
    // Every entry of the store, the tenant's and the version's included.
    QCoro::Task<> clearAll();

    QCoro::Task<> setBiometricEnabled(bool enabled);
    QCoro::Task<bool> isBiometricEnabled();

    // A stored JSON array of texts. Absent, empty, unreadable or not an
    // array: an empty list, so a damaged entry never stops a restore.
    static QStringList _readStringList(const std::optional<QString>& text);

    // The session's keys, in the order they are written.
    static const QStringList& sessionKeys();

private:
    std::shared_ptr<SecureStore> _store;
    std::shared_ptr<const AppVersion> _version;
};

}  // namespace vxgo
