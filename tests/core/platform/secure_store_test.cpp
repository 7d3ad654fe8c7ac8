#include "core/platform/keychain_secure_store.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace vxgo;
using vxgo::test::run;

TEST(FallbackSecureStore, WithoutASecretServiceKeepsEntriesInMemoryOnly) {
    // No session bus for this process: the platform store cannot answer.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vxgo-test-bus");
    FallbackSecureStore store(std::make_unique<KeychainSecureStore>(QStringLiteral("Vorlantix GO tests")));
    testing::internal::CaptureStderr();
    std::vector<QCoro::Task<>> writes;
    for (int i = 0; i < 9; ++i) writes.push_back(store.write(QStringLiteral("k%1").arg(i), QString::number(i)));
    for (auto& w : writes) run(std::move(w));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(store.usesMemory());
    EXPECT_EQ(run(store.read(QStringLiteral("k8"))), QStringLiteral("8"));
    // Said once, however many operations raced to find out.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    run(store.removeAll());
    EXPECT_EQ(run(store.read(QStringLiteral("k8"))), std::nullopt);
}
