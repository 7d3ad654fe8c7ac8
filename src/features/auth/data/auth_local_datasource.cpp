/*
 * Stores a session as nine separate text entries in the secure store and rebuilds it from them.
 * saveSession() turns numbers into decimal text and lists into JSON text; getSession() reverses
 * both, and the access token entry alone decides whether there is a session. The biometric switch
 * is a tenth entry outside sessionKeys(), so clearSession() keeps it while clearAll() drops it.
 * Methods hold their own shared pointer to the store across suspensions, so they do not need the
 * datasource to stay alive.
 */
#include "features/auth/data/auth_local_datasource.h"

#include "core/platform/app_version.h"
#include "core/platform/fresh_start_secure_store.h"
#include "core/platform/secure_store.h"
#include "features/auth/data/session_model.h"

#include <exception>
#include <vector>

namespace vxgo {

namespace {
const QString kAccessToken = QStringLiteral("access_token");
const QString kRefreshToken = QStringLiteral("refresh_token");
const QString kUserId = QStringLiteral("user_id");
const QString kDisplayName = QStringLiteral("display_name");
const QString kUsername = QStringLiteral("username");
const QString kTenantId = QStringLiteral("tenant_id");
const QString kExpiresIn = QStringLiteral("expires_in");
const QString kPermissions = QStringLiteral("permissions");
const QString kApps = QStringLiteral("apps");
const QString kBiometricEnabled = QStringLiteral("biometric_enabled");

// Absent text, text that is not wholly a number and values beyond 64 bits all give 0: "3600" gives
// 3600, "36x" gives 0 and not 36.
qint64 decimalOrZero(const std::optional<QString>& text) {
    if (!text) return 0;
    bool ok = false;
    const qint64 value = text->toLongLong(&ok, 10);
    return ok ? value : 0;
}

// An empty list gives "[]", because the value starts as an array and not as null. The replace
// handler keeps dump() from throwing on invalid UTF-8.
QString compactArray(const QStringList& list) {
    SessionModel::Json array = SessionModel::Json::array();
    for (const auto& item : list) array.push_back(item.toStdString());
    return QString::fromStdString(array.dump(-1, ' ', false, SessionModel::Json::error_handler_t::replace));
}

}  // namespace

AuthLocalDatasource::AuthLocalDatasource(std::shared_ptr<SecureStore> store,
                                         std::shared_ptr<const AppVersion> version)
    : _store(std::move(store)),
      _version(version ? std::move(version) : std::make_shared<const BuildAppVersion>()) {}

QCoro::Task<> AuthLocalDatasource::clearSessionIfVersionChanged() {
    FreshStartSecureStore store(_store, _version->text());
    co_await store.open();
    co_await store.settled();
}

// clearSession() walks this list, so an entry added to saveSession() must be added here too, or it
// stays behind.
const QStringList& AuthLocalDatasource::sessionKeys() {
    static const QStringList keys = {kAccessToken, kRefreshToken, kUserId,      kDisplayName, kUsername,
                                     kTenantId,    kExpiresIn,    kPermissions, kApps};
    return keys;
}

QCoro::Task<> AuthLocalDatasource::saveSession(Session session) {
    auto store = _store;
    // Tasks start at once, so all nine writes are queued together (the
    // keychain library then runs its jobs one after the other); every one is
    // awaited before an error is passed on, so none outlives the call.
    std::vector<QCoro::Task<>> writes;
    writes.reserve(9);
    writes.push_back(store->write(kAccessToken, session.accessToken));
    // Passed on even when it has no value: skipping the call would leave the previous session's
    // refresh token beside the new access token.
    writes.push_back(store->write(kRefreshToken, session.refreshToken));
    writes.push_back(store->write(kUserId, QString::number(session.userId)));
    writes.push_back(store->write(kDisplayName, session.displayName));
    writes.push_back(store->write(kUsername, session.username));
    writes.push_back(store->write(kTenantId, session.tenantId));
    writes.push_back(store->write(kExpiresIn, QString::number(session.expiresIn)));
    writes.push_back(store->write(kPermissions, compactArray(session.permissions)));
    writes.push_back(store->write(kApps, compactArray(session.apps)));

    // If the second and fifth writes fail, the caller gets the second's error. The other entries
    // are stored by then, so a failed save can leave a mix of old and new; the repository's
    // sign-in answers that with clearSession().
    std::exception_ptr firstError;
    for (auto& write : writes) {
        try {
            co_await write;
        } catch (...) {
            if (!firstError) firstError = std::current_exception();
        }
    }
    if (firstError) std::rethrow_exception(firstError);
}

QCoro::Task<std::optional<Session>> AuthLocalDatasource::getSession() {
    auto store = _store;
    // Only an absent entry means no session; an empty token text still counts as one. The entries
    // read after it fall back to 0, empty text or an empty list.
    const auto accessToken = co_await store->read(kAccessToken);
    if (!accessToken) co_return std::nullopt;

    Session session;
    session.accessToken = *accessToken;
    session.userId = decimalOrZero(co_await store->read(kUserId));
    session.displayName = (co_await store->read(kDisplayName)).value_or(QString());
    session.username = (co_await store->read(kUsername)).value_or(QString());
    session.tenantId = (co_await store->read(kTenantId)).value_or(QString());
    session.expiresIn = decimalOrZero(co_await store->read(kExpiresIn));
    // Stays optional, unlike the texts above, so a session saved without a refresh token comes
    // back without one.
    session.refreshToken = co_await store->read(kRefreshToken);
    session.permissions = _readStringList(co_await store->read(kPermissions));
    session.apps = _readStringList(co_await store->read(kApps));
    co_return session;
}

QCoro::Task<> AuthLocalDatasource::clearSession() {
    auto store = _store;
    std::exception_ptr firstError;
    for (const auto& key : sessionKeys()) {
        // Caught per key, so one failed removal does not keep the remaining entries in the store.
        try {
            co_await store->remove(key);
        } catch (...) {
            if (!firstError) firstError = std::current_exception();
        }
    }
    if (firstError) std::rethrow_exception(firstError);
}

QCoro::Task<> AuthLocalDatasource::clearAll() {
    auto store = _store;
    co_await store->removeAll();
}

QCoro::Task<> AuthLocalDatasource::setBiometricEnabled(bool enabled) {
    auto store = _store;
    co_await store->write(kBiometricEnabled, enabled ? QStringLiteral("true") : QStringLiteral("false"));
}

QCoro::Task<bool> AuthLocalDatasource::isBiometricEnabled() {
    auto store = _store;
    const auto stored = co_await store->read(kBiometricEnabled);
    // An absent entry never equals the text, so the switch is off until it has been written; any
    // text but exactly "true" is off as well.
    co_return stored == QStringLiteral("true");
}

QStringList AuthLocalDatasource::_readStringList(const std::optional<QString>& text) {
    if (!text || text->isEmpty()) return {};
    const QByteArray bytes = text->toUtf8();
    // With exceptions switched off, broken text such as ["a", gives a discarded value instead of
    // throwing. Valid JSON that is no array passes this check and becomes an empty list in
    // _parseStringList().
    const auto parsed = SessionModel::Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (parsed.is_discarded()) return {};
    return SessionModel::_parseStringList(parsed);
}

}  // namespace vxgo
