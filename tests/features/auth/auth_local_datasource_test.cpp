// The session in the secure store: what is written, what comes back, and
// what a damaged entry turns into.

#include "auth_fixtures.h"
#include "core/platform/app_version.h"
#include "features/auth/data/auth_local_datasource.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace vxgo;
using namespace vxgo::test;
using namespace std::chrono_literals;

namespace {

// The store is declared first because local is built from it; the tests keep their own handle to
// inspect or damage entries behind the data source's back.
struct LocalFixture : ::testing::Test {
    std::shared_ptr<ScriptedStore> store = std::make_shared<ScriptedStore>();
    AuthLocalDatasource local{store};
};

}  // namespace

TEST_F(LocalFixture, SessionRoundTripsThroughTheStoreTexts) {
    const Session session = sampleSession();
    run(local.saveSession(session));

    EXPECT_EQ(store->entries.value("user_id"), QStringLiteral("42"));
    EXPECT_EQ(store->entries.value("expires_in"), QStringLiteral("43200"));
    EXPECT_EQ(store->entries.value("permissions"), QStringLiteral(R"(["attendance.read","user.manage"])"));
    EXPECT_EQ(store->entries.value("apps"), QStringLiteral(R"(["attendance","work_orders"])"));
    EXPECT_FALSE(store->entries.contains("biometric_enabled"));
    // Nine entries make up a full session. The biometric flag is not one of them: saving a session
    // leaves that setting alone.
    EXPECT_EQ(store->entries.size(), 9);

    EXPECT_EQ(run(local.getSession()), session);
}

// Saving must overwrite absence too. If a missing refresh token were merely skipped, "old" would
// survive and be restored as part of the new session.
TEST_F(LocalFixture, ASessionWithoutRefreshTokenRemovesAnOlderOne) {
    store->entries.insert("refresh_token", "old");
    Session session = sampleSession();
    session.refreshToken.reset();
    session.permissions.clear();
    run(local.saveSession(session));

    EXPECT_FALSE(store->entries.contains("refresh_token"));
    // An empty list is stored as text rather than removed, unlike the missing refresh token.
    EXPECT_EQ(store->entries.value("permissions"), QStringLiteral("[]"));
    EXPECT_EQ(run(local.getSession()), session);
}

TEST_F(LocalFixture, NoAccessTokenMeansNoSessionAndNothingElseIsRead) {
    store->entries.insert("user_id", "5");
    EXPECT_EQ(run(local.getSession()), std::nullopt);
    // The access token decides whether a session exists, so it is read first; the leftover user_id
    // is not even looked at.
    EXPECT_EQ(store->reads, QStringList{"access_token"});
}

TEST_F(LocalFixture, DamagedOrMissingEntriesRestoreAsDefaults) {
    // Only the access token is intact. A number must be valid as a whole, so "12x" gives 0 and not
    // 12. An object or broken JSON in place of a list gives an empty list, and the texts that are
    // missing come back as empty strings.
    store->entries = {{"access_token", "tok"},
                      {"user_id", "abc"},
                      {"expires_in", "12x"},
                      {"permissions", R"({"attendance.read":true})"},
                      {"apps", "[attendance"}};
    const auto restored = run(local.getSession());
    // Stops here if nothing was restored, since the lines below dereference the optional.
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->accessToken, QStringLiteral("tok"));
    EXPECT_EQ(restored->userId, 0);
    EXPECT_EQ(restored->expiresIn, 0);
    EXPECT_EQ(restored->displayName, QString());
    EXPECT_EQ(restored->username, QString());
    EXPECT_EQ(restored->tenantId, QString());
    EXPECT_FALSE(restored->refreshToken);
    EXPECT_TRUE(restored->permissions.isEmpty());
    EXPECT_TRUE(restored->apps.isEmpty());
}

TEST(AuthLocalDatasource, ReadStringList) {
    struct Case {
        std::optional<QString> stored;
        QStringList expected;
    };
    // Only a JSON array yields items, and its scalars become text: [1,"b",true] reads as "1", "b",
    // "true". An object, a lone string, cut-off JSON and an absent entry all read as an empty
    // list, without an exception.
    const std::vector<Case> cases = {
        {std::nullopt, {}},
        {QString(), {}},
        {QStringLiteral("[]"), {}},
        {QStringLiteral(R"(["a","b"])"), {"a", "b"}},
        {QStringLiteral(R"([1,"b",true])"), {"1", "b", "true"}},
        {QStringLiteral(R"({"a":1})"), {}},
        {QStringLiteral(R"("a")"), {}},
        {QStringLiteral("not json"), {}},
        {QStringLiteral(R"(["a",)"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.value_or(QStringLiteral("<absent>")).toStdString());
        EXPECT_EQ(AuthLocalDatasource::_readStringList(c.stored), c.expected);
    }
}

TEST_F(LocalFixture, TheNineWritesAreInFlightTogether) {
    // The delay keeps each write suspended while the others start; without it the writes would run
    // one after another and the peak would be 1.
    store->delay = 30ms;
    run(local.saveSession(sampleSession()));
    EXPECT_EQ(store->mostWritesInFlight, 9);
    EXPECT_EQ(store->writesFinished, 9);
}

TEST_F(LocalFixture, AFailedWriteIsReportedOnlyAfterEveryWriteEnded) {
    store->delay = 10ms;
    store->failingWrites = {"user_id"};
    EXPECT_THROW(run(local.saveSession(sampleSession())), SecureStoreException);
    // The failing write does not cut the others short. Were the exception passed on at once,
    // writes could still be running when the caller began to clean up, and could put entries back.
    EXPECT_EQ(store->writesFinished, 9);
    EXPECT_EQ(store->writesInFlight, 0);
}

TEST_F(LocalFixture, BiometricFlagIsOnOnlyForTrue) {
    EXPECT_FALSE(run(local.isBiometricEnabled()));
    run(local.setBiometricEnabled(true));
    EXPECT_EQ(store->entries.value("biometric_enabled"), QStringLiteral("true"));
    EXPECT_TRUE(run(local.isBiometricEnabled()));
    run(local.setBiometricEnabled(false));
    EXPECT_EQ(store->entries.value("biometric_enabled"), QStringLiteral("false"));
    EXPECT_FALSE(run(local.isBiometricEnabled()));
    // The comparison is exact: "TRUE" counts as off, as does a missing entry.
    store->entries.insert("biometric_enabled", "TRUE");
    EXPECT_FALSE(run(local.isBiometricEnabled()));
}

TEST_F(LocalFixture, ClearSessionKeepsTenantAndSettings) {
    run(local.saveSession(sampleSession()));
    store->entries.insert("tenant_slug", "brisano");
    store->entries.insert("biometric_enabled", "true");
    run(local.clearSession());
    // The nine session entries are gone and the two added by hand remain. clearAll() below makes
    // no such distinction.
    EXPECT_EQ(store->entries.keys().size(), 2);
    EXPECT_TRUE(store->entries.contains("tenant_slug"));
    EXPECT_TRUE(store->entries.contains("biometric_enabled"));

    run(local.clearAll());
    EXPECT_TRUE(store->entries.isEmpty());
}
