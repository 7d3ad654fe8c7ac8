// A new version starts with an empty store, and the emptying does not hold
// up the start: until it is done the store answers as it will be.

#include "core/platform/fresh_start_secure_store.h"
#include "core/platform/in_memory_secure_store.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace vxgo;
using vxgo::test::run;
using namespace std::chrono_literals;

namespace {

const QString kVersion = QStringLiteral("1.0.0+2");

std::shared_ptr<InMemorySecureStore> storeOfAnEarlierRun(std::optional<QString> version,
                                                         std::chrono::milliseconds delay = 1ms) {
    auto store = std::make_shared<InMemorySecureStore>(delay);
    run(store->write(QStringLiteral("access_token"), QStringLiteral("old-token")));
    run(store->write(QStringLiteral("tenant_slug"), QStringLiteral("acme")));
    run(store->write(FreshStartSecureStore::versionKey(), version));
    return store;
}

// Fails what the test says, as an unreachable keyring would.
class BrokenStore : public InMemorySecureStore {
public:
    bool failReads = false;
    bool failRemoveAll = false;
    QCoro::Task<std::optional<QString>> read(QString key) override {
        if (failReads) throw SecureStoreException();
        co_return co_await InMemorySecureStore::read(std::move(key));
    }
    QCoro::Task<> removeAll() override {
        if (failRemoveAll) throw SecureStoreException();
        co_await InMemorySecureStore::removeAll();
    }
};

}  // namespace

// (Which texts count as a change: the version check's own test.)
TEST(FreshStartSecureStore, OperationsWaitForTheVersionAndAnEmptyingForNothingElse) {
    struct Case {
        const char* name;
        std::optional<QString> stored;
        bool emptied;
    };
    const std::vector<Case> cases = {
        {"first start", std::nullopt, true},
        {"same version", QStringLiteral("1.0.0+2"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto inner = storeOfAnEarlierRun(c.stored);
        FreshStartSecureStore store(inner, kVersion);
        // Not awaited, as at the program's start: the read waits for the version.
        auto opening = store.open();
        EXPECT_EQ(run(store.read(QStringLiteral("access_token"))).has_value(), !c.emptied);
        run(store.settled());
        EXPECT_EQ(inner->entries().value(FreshStartSecureStore::versionKey()), kVersion);
        EXPECT_EQ(inner->entries().contains(QStringLiteral("access_token")), !c.emptied);
        EXPECT_EQ(inner->entries().contains(QStringLiteral("tenant_slug")), !c.emptied);
    }
}

TEST(FreshStartSecureStore, WhileEmptyingReadsFindNothingAndWritesLandAfterIt) {
    auto inner = storeOfAnEarlierRun(QStringLiteral("0.9.0+1"), 20ms);
    FreshStartSecureStore store(inner, kVersion);
    run(store.open());
    // The start goes on while the old entries are still there...
    ASSERT_TRUE(inner->entries().contains(QStringLiteral("access_token")));
    // ...and nothing of them is read.
    EXPECT_EQ(run(store.read(QStringLiteral("access_token"))), std::nullopt);
    EXPECT_EQ(run(store.read(QStringLiteral("tenant_slug"))), std::nullopt);
    ASSERT_TRUE(inner->entries().contains(QStringLiteral("access_token")));

    // A tenant entered meanwhile is kept, not swept away with the old one.
    run(store.write(QStringLiteral("tenant_slug"), QStringLiteral("nueva")));
    EXPECT_EQ(run(store.read(QStringLiteral("tenant_slug"))), QStringLiteral("nueva"));
    run(store.settled());
    EXPECT_FALSE(inner->entries().contains(QStringLiteral("access_token")));
    EXPECT_EQ(inner->entries().value(QStringLiteral("tenant_slug")), QStringLiteral("nueva"));
    EXPECT_EQ(inner->entries().value(FreshStartSecureStore::versionKey()), kVersion);
}

TEST(FreshStartSecureStore, AnEmptyingThatFailsNeverShowsTheOldEntries) {
    auto inner = std::make_shared<BrokenStore>();
    run(inner->write(QStringLiteral("access_token"), QStringLiteral("old-token")));
    inner->failReads = true;  // not even the version can be read
    inner->failRemoveAll = true;
    FreshStartSecureStore store(inner, QStringLiteral("1.0.0+2"));
    EXPECT_NO_THROW(run(store.open()));
    run(store.settled());
    inner->failReads = false;
    EXPECT_EQ(run(store.read(QStringLiteral("access_token"))), std::nullopt);
    // The next start tries again: no version was recorded.
    EXPECT_FALSE(inner->entries().contains(FreshStartSecureStore::versionKey()));

    // What this run writes reads back; a sign-out that empties the store
    // leaves nothing hidden.
    run(store.write(QStringLiteral("username"), QStringLiteral("ana")));
    EXPECT_EQ(run(store.read(QStringLiteral("username"))), QStringLiteral("ana"));
    inner->failRemoveAll = false;
    run(store.removeAll());
    run(inner->write(QStringLiteral("display_name"), QStringLiteral("Ana")));
    EXPECT_EQ(run(store.read(QStringLiteral("display_name"))), QStringLiteral("Ana"));
}
