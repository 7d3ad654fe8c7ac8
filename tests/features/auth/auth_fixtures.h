/*
 * Supplies the authentication tests with a sample session, tokens built from chosen claims, and a
 * secure store held in memory. Session values are printed in a readable form when an expectation
 * fails. The store keeps its entries in a hash, and its operations first wait for the configured
 * delay, then fail if told to, and only then touch the entries. Its counters record how writes
 * overlap, which works only when the delay is above zero.
 */
#pragma once

#include "features/auth/domain/session.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <ostream>

namespace vxgo {

// Readable failures: the token is cut short so a test log never carries one whole.
inline void PrintTo(const Session& s, std::ostream* os) {
    *os << "Session{userId=" << s.userId << ", displayName=\"" << s.displayName.toStdString() << "\", username=\""
        << s.username.toStdString() << "\", token=" << s.accessToken.left(8).toStdString() << "…, refresh="
        << (s.refreshToken ? "yes" : "no") << ", expiresIn=" << s.expiresIn << ", tenantId=\""
        << s.tenantId.toStdString() << "\", permissions=[" << s.permissions.join(QLatin1Char(',')).toStdString()
        << "], apps=[" << s.apps.join(QLatin1Char(',')).toStdString() << "]}";
}

}  // namespace vxgo

namespace vxgo::test {

using OJson = nlohmann::ordered_json;

inline QByteArray base64Url(const QByteArray& bytes) {
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// A token of the service's shape; the signature is never checked by the client.
inline QString jwtWith(const QByteArray& payloadBytes) {
    return QString::fromLatin1(base64Url(R"({"alg":"HS256","typ":"JWT"})") + '.' + base64Url(payloadBytes) + '.' +
                               base64Url("not-a-signature"));
}

// Ordered JSON dumps claims in the order given, so equal claims written in the same order give the
// same token text. Comparing two sample sessions depends on this.
inline QString jwt(const OJson& claims) { return jwtWith(QByteArray::fromStdString(claims.dump())); }

inline Session sampleSession() {
    Session s;
    s.userId = 42;
    s.displayName = QStringLiteral("Sofía Ramírez");
    s.username = QStringLiteral("sofia");
    // The claims agree with the fields set by hand: user 42, and tenant 1, which the session holds
    // as text.
    s.accessToken = jwt({{"user_id", 42}, {"tenant_id", 1}});
    s.refreshToken = QStringLiteral("refresh-1");
    s.expiresIn = 43200;
    s.tenantId = QStringLiteral("1");
    s.permissions = {QStringLiteral("attendance.read"), QStringLiteral("user.manage")};
    s.apps = {QStringLiteral("attendance"), QStringLiteral("work_orders")};
    return s;
}

}  // namespace vxgo::test

#include "core/platform/secure_store.h"

#include <QCoro/QCoroTimer>
#include <QHash>
#include <QSet>
#include <QTimer>

#include <chrono>

namespace vxgo::test {

// An in-memory store that can suspend, fail chosen operations, and tell how
// many writes were in flight together.
class ScriptedStore : public SecureStore {
public:
    QHash<QString, QString> entries;
    std::chrono::milliseconds delay{0};
    bool failAllReads = false;
    QSet<QString> failingReads;
    QSet<QString> failingWrites;
    bool failRemoveAll = false;
    bool failRemove = false;

    int writesInFlight = 0;
    int mostWritesInFlight = 0;
    int writesStarted = 0;
    int writesFinished = 0;
    QStringList reads;

    QCoro::Task<std::optional<QString>> read(QString key) override {
        // Noted before the wait and before any failure, so reads lists attempts, including those
        // that throw or find nothing.
        reads.append(key);
        co_await pause();
        if (failAllReads || failingReads.contains(key)) throw SecureStoreException();
        auto it = entries.constFind(key);
        if (it == entries.constEnd()) co_return std::nullopt;
        co_return *it;
    }
    QCoro::Task<> write(QString key, std::optional<QString> value) override {
        ++writesStarted;
        // Raises the high-water mark on entry. Nine writes started together with a 30 ms delay
        // reach 9; with no delay each write ends before the next begins, so the mark stays at 1.
        mostWritesInFlight = std::max(mostWritesInFlight, ++writesInFlight);
        co_await pause();
        // Both counters move before the possible throw, so a failing write still counts as
        // finished and no longer in flight.
        --writesInFlight;
        ++writesFinished;
        if (failingWrites.contains(key)) throw SecureStoreException();
        // Writing nullopt deletes the entry, so an absent value and a removed one look the same to
        // a reader.
        if (value)
            entries.insert(key, *value);
        else
            entries.remove(key);
    }
    QCoro::Task<> remove(QString key) override {
        co_await pause();
        if (failRemove) throw SecureStoreException();
        entries.remove(key);
    }
    QCoro::Task<> removeAll() override {
        co_await pause();
        if (failRemoveAll) throw SecureStoreException();
        entries.clear();
    }

private:
    QCoro::Task<> pause() {
        if (delay.count() <= 0) co_return;
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(delay);
        co_await timer;
    }
};

}  // namespace vxgo::test
