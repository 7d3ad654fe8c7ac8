// The platform credential store against a real Secret Service.

#include "core/platform/keychain_secure_store.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace vxgo;
using vxgo::test::run;

namespace {

const QString kService = QStringLiteral("Vorlantix GO tests");

QString longValue(int chars) {
    QString s;
    for (int i = 0; s.size() < chars; ++i) s += QStringLiteral("ñ€%1·").arg(i);  // multi-byte on purpose
    return s.left(chars);
}

}  // namespace

TEST(KeychainSecureStore, ValuesOfAnyLengthRoundTripAcrossRestarts) {
    const QString token = longValue(4096);  // far over the 2,560-byte Windows limit once UTF-8
    {
        KeychainSecureStore store(kService);
        ASSERT_TRUE(run(store.isAvailable())) << "no Secret Service in this test session";
        run(store.write(QStringLiteral("access_token"), token));
        run(store.write(QStringLiteral("tenant_id"), QString()));
        EXPECT_EQ(run(store.read(QStringLiteral("access_token"))), token);
    }
    KeychainSecureStore restarted(kService);
    EXPECT_EQ(run(restarted.read(QStringLiteral("access_token"))), token);
    EXPECT_EQ(run(restarted.read(QStringLiteral("tenant_id"))), QString());  // empty is not absent
    EXPECT_EQ(run(restarted.read(QStringLiteral("never_written"))), std::nullopt);

    // Shrinking a long value, then removing it by writing nothing.
    run(restarted.write(QStringLiteral("access_token"), QStringLiteral("short")));
    EXPECT_EQ(run(restarted.read(QStringLiteral("access_token"))), QStringLiteral("short"));
    run(restarted.write(QStringLiteral("access_token"), std::nullopt));
    EXPECT_EQ(run(restarted.read(QStringLiteral("access_token"))), std::nullopt);
    run(restarted.remove(QStringLiteral("access_token")));  // absent: no error
    run(restarted.removeAll());
}

TEST(KeychainSecureStore, ConcurrentWritesOfASessionSaveAllLand) {
    KeychainSecureStore store(kService, /*chunkBytes=*/64);
    const QStringList keys = {"access_token", "refresh_token", "user_id",     "display_name", "username",
                              "tenant_id",    "expires_in",    "permissions", "apps"};
    std::vector<QCoro::Task<>> writes;
    for (const auto& k : keys) writes.push_back(store.write(k, k == "access_token" ? longValue(500) : k + "-value"));
    for (auto& w : writes) run(std::move(w));
    for (const auto& k : keys)
        EXPECT_EQ(run(store.read(k)), k == "access_token" ? longValue(500) : k + "-value") << k.toStdString();
    run(store.removeAll());
}

TEST(KeychainSecureStore, RemoveAllReachesEveryKeyEverWrittenEvenAfterARestart) {
    {
        KeychainSecureStore store(kService, 64);
        run(store.write(QStringLiteral("tenant_slug"), QStringLiteral("acme")));
        run(store.write(QStringLiteral("a_key_of_a_later_version"), longValue(300)));
        run(store.write(QStringLiteral("app_version"), QStringLiteral("1.0.0+1")));
    }
    KeychainSecureStore restarted(kService, 64);  // knows nothing in memory
    run(restarted.removeAll());
    for (const auto* k : {"tenant_slug", "a_key_of_a_later_version", "app_version"})
        EXPECT_EQ(run(restarted.read(QString::fromLatin1(k))), std::nullopt) << k;
    // Still usable afterwards.
    run(restarted.write(QStringLiteral("tenant_slug"), QStringLiteral("beta")));
    EXPECT_EQ(run(restarted.read(QStringLiteral("tenant_slug"))), QStringLiteral("beta"));
    run(restarted.removeAll());
}

TEST(FallbackSecureStore, UsesThePlatformStoreWhenItAnswers) {
    FallbackSecureStore store(std::make_unique<KeychainSecureStore>(kService));
    run(store.write(QStringLiteral("biometric_enabled"), QStringLiteral("true")));
    EXPECT_FALSE(store.usesMemory());
    EXPECT_EQ(run(KeychainSecureStore(kService).read(QStringLiteral("biometric_enabled"))), QStringLiteral("true"));
    run(store.removeAll());
}
