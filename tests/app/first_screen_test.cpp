// What the window shows first: the gate's own screen when the credential
// store has answered by then, and the splash page, without waiting on it,
// when the store does not answer (a keyring that waits for its password).

#include "app/app_root.h"
#include "app/window_driver.h"
#include "core/platform/in_memory_secure_store.h"
#include "support/test_support.h"

#include <QCoro/QCoroTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vxgo;
using namespace vxgo::test;

namespace {

// Answers nothing until it is unlocked.
class LockedSecureStore : public SecureStore {
public:
    void unlock() { _locked = false; }

    QCoro::Task<std::optional<QString>> read(QString key) override {
        co_await _waitForUnlock();
        co_return co_await _entries.read(key);
    }
    QCoro::Task<> write(QString key, std::optional<QString> value) override {
        co_await _waitForUnlock();
        co_await _entries.write(key, value);
    }
    QCoro::Task<> remove(QString key) override {
        co_await _waitForUnlock();
        co_await _entries.remove(key);
    }
    QCoro::Task<> removeAll() override {
        co_await _waitForUnlock();
        co_await _entries.removeAll();
    }

private:
    QCoro::Task<> _waitForUnlock() {
        while (_locked) {
            QTimer poll;
            poll.setSingleShot(true);
            poll.start(5);
            co_await poll;
        }
    }

    bool _locked = true;
    InMemorySecureStore _entries;
};

Settings settingsIn(const QTemporaryDir& data) {
    Settings settings;
    settings.dataDir = data.path();
    return settings;
}

}  // namespace

TEST(FirstScreen, AStoreThatHasAnsweredOpensTheWindowOnTheGatesScreen) {
    QTemporaryDir data;
    AppRoot root(settingsIn(data), std::make_shared<InMemorySecureStore>());
    ASSERT_TRUE(root.start());
    WindowDriver w(root.window());

    // As the window comes back, before any further event: no splash page.
    EXPECT_NE(w.find("tenantEntryPage"), nullptr);
    EXPECT_EQ(w.find("splashPage"), nullptr);
}

TEST(FirstScreen, AStoreThatDoesNotAnswerGetsTheSplashPageUntilItDoes) {
    QTemporaryDir data;
    auto store = std::make_shared<LockedSecureStore>();
    AppRoot root(settingsIn(data), store);
    ASSERT_TRUE(root.start());
    WindowDriver w(root.window());

    // The window did not wait for the store.
    EXPECT_NE(w.find("splashPage"), nullptr);
    EXPECT_EQ(w.find("tenantEntryPage"), nullptr);

    store->unlock();
    EXPECT_TRUE(w.waitFor("tenantEntryPage"));
    EXPECT_TRUE(w.waitGone("splashPage"));
}
