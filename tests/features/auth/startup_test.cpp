/*
 * Fills an in-memory store with a token, a tenant slug and a version text, runs the local data
 * source's version check against a fixed app version, and reads back what is left.
 */
#include "core/platform/app_version.h"
#include "core/platform/in_memory_secure_store.h"
#include "features/auth/data/auth_local_datasource.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace vxgo;
using vxgo::test::run;
using namespace std::chrono_literals;

TEST(VersionCheck, EmptiesTheStoreOnlyWhenTheVersionTextChanged) {
    struct Case {
        const char* name;
        std::optional<QString> stored;
        bool wiped;
    };
    // The running version is "1.0.0" and "2" joined as "1.0.0+2". Any other text empties the
    // store, whether the name or just the build number differs, and so does having none.
    const std::vector<Case> cases = {
        {"first start", std::nullopt, true},
        {"same version", QStringLiteral("1.0.0+2"), false},
        {"build number alone changed", QStringLiteral("1.0.0+1"), true},
        {"version name changed", QStringLiteral("0.9.0+2"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = std::make_shared<InMemorySecureStore>(1ms);
        run(store->write(QStringLiteral("access_token"), QStringLiteral("tok")));
        run(store->write(QStringLiteral("tenant_slug"), QStringLiteral("acme")));
        run(store->write(QStringLiteral("app_version"), c.stored));
        AuthLocalDatasource local(store, std::make_shared<FixedAppVersion>(QStringLiteral("1.0.0"), QStringLiteral("2")));
        run(local.clearSessionIfVersionChanged());
        // The current text is stored in each case. Without it the next start would find a
        // difference again and empty the store once more.
        EXPECT_EQ(run(store->read(QStringLiteral("app_version"))), QStringLiteral("1.0.0+2"));
        EXPECT_EQ(run(store->read(QStringLiteral("access_token"))).has_value(), !c.wiped);
        EXPECT_EQ(run(store->read(QStringLiteral("tenant_slug"))).has_value(), !c.wiped);
    }
}
