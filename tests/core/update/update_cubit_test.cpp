// The update flow: offline refusal, the flush before applying, and a bridge
// that announces and applies.

#include "core/platform/connectivity.h"
#include "core/update/update_bridge.h"
#include "core/update/update_cubit.h"
#include "support/test_support.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vxgo;
using namespace vxgo::test;
using namespace std::chrono_literals;

namespace {

// Stands in for the platform's installer: it counts the calls to apply(), notes the cubit's status
// at that moment, and throws on request.
class FakeBridge : public UpdateBridge {
public:
    int applied = 0;
    UpdateStatus statusWhenApplied = UpdateStatus::idle;
    // Set by the fixture to read the cubit's current status from inside apply(); the order of
    // "state first, then bridge" can be checked only from there.
    std::function<UpdateStatus()> status;
    bool fail = false;

    void announce() { emit announced(); }
    QCoro::Task<> apply() override {
        ++applied;
        if (status) statusWhenApplied = status();
        // Thrown inside a coroutine, so the error reaches the cubit where it awaits the task. The
        // call has been counted by then.
        if (fail) throw std::runtime_error("installer refused");
        co_return;
    }
};

// Answers `left` entries still unsent. The 5 ms timer makes the flush really suspend, which gives
// a test time to send further calls while the cubit is syncing. The counter is taken by value, so
// it stays alive in the coroutine for as long as the flush runs.
QCoro::Task<int> flushLeaving(int left, std::shared_ptr<int> calls) {
    ++*calls;
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(5ms);
    co_await timer;
    co_return left;
}

QCoro::Task<int> flushFailing(std::shared_ptr<int> calls) {
    ++*calls;
    throw std::runtime_error("outbox unreadable");
    // Never reached, but the co_return makes this function a coroutine, so the error is raised
    // when the task is awaited.
    co_return 0;
}

class UpdateFixture : public ::testing::Test {
protected:
    // Called again by tests that need a fresh cubit.
    void SetUp() override {
        // Only the cubit, the recorded states and the flush counter start over. Bridge and
        // connectivity are kept, so a second SetUp() within a test leaves the bridge's `applied`
        // count and `fail` flag as they were.
        seen.clear();
        flushCalls = std::make_shared<int>(0);
        cubit = Bloc<UpdateEvent, UpdateState>::create<UpdateCubit>(connectivity, bridge);
        // A raw pointer, so that the bridge does not keep the cubit alive. Each SetUp() replaces
        // the function and thus points it at the current cubit.
        bridge->status = [c = cubit.get()] { return c->state().status; };
        QObject::connect(cubit.get(), &BlocBase::stateChanged, cubit.get(), [this] { seen.push_back(cubit->state()); });
    }

    void apply() {
        cubit->applyUpdate();
        // Waits for the handlers rather than for a particular state, so that `seen` is complete
        // when a test compares it. A failed assertion here leaves only this helper, not the test.
        ASSERT_TRUE(waitUntil([&] { return cubit->runningHandlers() == 0; }));
    }

    FlushFunction leaving(int left) {
        // The local copy lets the lambda hold the counter itself instead of `this`; a flush made
        // before another SetUp() keeps counting on its own cubit's counter.
        auto calls = flushCalls;
        return [left, calls] { return flushLeaving(left, calls); };
    }

    std::shared_ptr<FakeConnectivity> connectivity = std::make_shared<FakeConnectivity>();
    std::shared_ptr<FakeBridge> bridge = std::make_shared<FakeBridge>();
    std::shared_ptr<UpdateCubit> cubit;
    std::shared_ptr<int> flushCalls = std::make_shared<int>(0);
    std::vector<UpdateState> seen;
};

// The fields are status, message and the number of entries left, which stays 0 unless a flush
// leaves some.
const UpdateState kSyncing{UpdateStatus::syncing, std::nullopt, 0};
const UpdateState kApplying{UpdateStatus::applying, std::nullopt, 0};
const UpdateState kReady{UpdateStatus::ready, std::nullopt, 0};
const UpdateState kFailed{UpdateStatus::blocked, QString::fromUtf8(UpdateCubit::kFailed), 0};

}  // namespace

TEST_F(UpdateFixture, StartsIdleAndTheDesktopBridgeNeverAnnounces) {
    EXPECT_EQ(cubit->state(), UpdateState{});
    auto noop = createUpdateBridge();
    ASSERT_TRUE(dynamic_cast<NoopUpdateBridge*>(noop.get()));
    auto desktop = Bloc<UpdateEvent, UpdateState>::create<UpdateCubit>(connectivity, noop);
    desktop->applyUpdate();
    ASSERT_TRUE(waitUntil([&] { return desktop->runningHandlers() == 0; }));
    // The no-op bridge returns without doing anything, and the state stays at applying: a
    // successful apply() is not followed by a further state.
    EXPECT_EQ(desktop->state(), kApplying);
}

TEST_F(UpdateFixture, AnAnnouncementMakesItReady) {
    bridge->announce();
    EXPECT_EQ(seen, std::vector<UpdateState>{kReady});
}

TEST_F(UpdateFixture, OfflineIsRefusedWithoutFlushing) {
    // An empty list of connections counts as offline, just like an explicit None.
    for (auto kinds : {QList<ConnectionKind>{ConnectionKind::None}, QList<ConnectionKind>{}}) {
        SetUp();
        connectivity->set(kinds);
        cubit->setFlush(leaving(0));
        apply();
        EXPECT_EQ(seen, (std::vector<UpdateState>{
                            {UpdateStatus::blocked, QStringLiteral("Conéctate a internet para actualizar de forma segura."), 0}}));
        EXPECT_EQ(*flushCalls, 0);
        EXPECT_EQ(bridge->applied, 0);
    }
}

TEST_F(UpdateFixture, EntriesLeftAfterTheFlushBlockTheUpdate) {
    // None beside Wifi counts as online: one usable connection is enough.
    connectivity->set({ConnectionKind::None, ConnectionKind::Wifi});
    cubit->setFlush(leaving(3));
    apply();
    const UpdateState blocked{UpdateStatus::blocked,
                              QStringLiteral("Faltan 3 registro(s) por enviar. Revisa tu conexión e inténtalo de nuevo."), 3};
    EXPECT_EQ(seen, (std::vector<UpdateState>{kSyncing, blocked}));
    EXPECT_EQ(bridge->applied, 0);

    // "Reintentar" runs the whole flow again.
    cubit->setFlush(leaving(0));
    apply();
    // `seen` was not cleared, so the states of the blocked run stand before those of the retry.
    EXPECT_EQ(seen, (std::vector<UpdateState>{kSyncing, blocked, kSyncing, kApplying}));
    EXPECT_EQ(*flushCalls, 2);
}

TEST_F(UpdateFixture, AnEmptyOutboxOrNoSessionApplies) {
    cubit->setFlush(leaving(0));
    apply();
    EXPECT_EQ(seen, (std::vector<UpdateState>{kSyncing, kApplying}));
    EXPECT_EQ(bridge->applied, 1);
    // The state must change before the bridge is called, since an update may end the program
    // before anything later is shown.
    EXPECT_EQ(bridge->statusWhenApplied, UpdateStatus::applying);

    SetUp();
    // A flush that would block with 5 entries is set first, so the nullopt has something to
    // remove. Without a flush the cubit skips syncing and goes straight to applying.
    cubit->setFlush(leaving(5));
    cubit->setFlush(std::nullopt);  // the session ended
    apply();
    EXPECT_EQ(seen, std::vector<UpdateState>{kApplying});
    EXPECT_EQ(*flushCalls, 0);
}

TEST_F(UpdateFixture, AFailingFlushOrBridgeBlocksWithTheFallbackText) {
    auto calls = flushCalls;
    cubit->setFlush(FlushFunction([calls] { return flushFailing(calls); }));
    apply();
    // The text of the exception, "outbox unreadable", must not reach the user; the fixed fallback
    // text is shown in its place.
    EXPECT_EQ(seen, (std::vector<UpdateState>{kSyncing, kFailed}));

    SetUp();
    // The new cubit has no flush, so this run fails in the bridge and shows no syncing state.
    bridge->fail = true;
    apply();
    EXPECT_EQ(seen, (std::vector<UpdateState>{kApplying, kFailed}));
}

TEST_F(UpdateFixture, ARunInProgressIsNotStartedAgainNorInterrupted) {
    cubit->setFlush(leaving(0));
    // The three calls follow one another without returning to the event loop, while the first run
    // waits on its flush timer. The second request must start no second flush, and the
    // announcement must not put ready over syncing.
    cubit->applyUpdate();
    cubit->applyUpdate();
    bridge->announce();
    ASSERT_TRUE(waitUntil([&] { return cubit->runningHandlers() == 0; }));
    EXPECT_EQ(seen, (std::vector<UpdateState>{kSyncing, kApplying}));
    EXPECT_EQ(*flushCalls, 1);
}

TEST(UpdateState, EqualityAndHashCoverEveryField) {
    const UpdateState a{UpdateStatus::blocked, QStringLiteral("m"), 3};
    EXPECT_EQ(a, (UpdateState{UpdateStatus::blocked, QStringLiteral("m"), 3}));
    EXPECT_EQ(qHash(a), qHash(UpdateState{UpdateStatus::blocked, QStringLiteral("m"), 3}));
    // Each of these differs from `a` in exactly one field, so an equality that forgot a field
    // would fail. Hashes are compared only for equal values, because different values may share
    // one.
    EXPECT_NE(a, (UpdateState{UpdateStatus::blocked, QStringLiteral("m"), 2}));
    EXPECT_NE(a, (UpdateState{UpdateStatus::blocked, std::nullopt, 3}));
    EXPECT_NE(a, (UpdateState{UpdateStatus::ready, QStringLiteral("m"), 3}));
}
