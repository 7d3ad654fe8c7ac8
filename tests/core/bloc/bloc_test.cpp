/*
 * Exercises Bloc through a small counter subclass whose handler can finish at once, wait on a
 * timer or throw. An event given to add starts a handler coroutine, which reports back through
 * emitState, and a slot on stateChanged copies each announced state into the bloc's own list.
 * Tests with waiting handlers spin the event loop until those handlers end, and only then look at
 * the list or at the bloc's lifetime.
 */
#include "core/bloc/bloc.h"
#include "support/test_support.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <variant>

using namespace vxgo;
using namespace std::chrono_literals;

namespace {

struct Load {
    int delayMs = 0;
    int value = 0;
    bool fail = false;
    bool operator==(const Load&) const = default;
};
struct Reset {
    bool operator==(const Reset&) const = default;
};
using CounterEvent = std::variant<Load, Reset>;

struct Idle {
    bool operator==(const Idle&) const = default;
};
struct Loading {
    bool operator==(const Loading&) const = default;
};
struct Loaded {
    int value;
    bool operator==(const Loaded&) const = default;
};
struct Failed {
    QString message;
    bool operator==(const Failed&) const = default;
};
using CounterState = std::variant<Idle, Loading, Loaded, Failed>;

class CounterBloc : public Bloc<CounterEvent, CounterState> {
public:
    CounterBloc() : Bloc(Idle{}) {}
    ~CounterBloc() override { ++destroyed; }

    static inline int destroyed = 0;
    std::vector<CounterState> seen;

protected:
    QCoro::Task<> handle(CounterEvent event) override {
        if (std::holds_alternative<Reset>(event)) {
            emitState(Idle{});
            co_return;
        }
        const auto load = std::get<Load>(event);
        emitState(Loading{});
        // Without a delay nothing suspends, so the handler runs to its end inside add and a test
        // can check the state on the next line.
        if (load.delayMs > 0) {
            // The timer lives in the coroutine frame, so it survives the suspension and goes away
            // with the handler.
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(load.delayMs);
            co_await timer;  // I/O stand-in
        }
        if (load.fail) throw std::runtime_error("malformed answer");
        emitState(Loaded{load.value});
    }

    void onHandlerError(const std::exception_ptr&) override { emitState(Failed{QStringLiteral("Error")}); }
};

std::shared_ptr<CounterBloc> makeBloc() {
    auto bloc = Bloc<CounterEvent, CounterState>::create<CounterBloc>();
    // The slot holds a raw pointer: a shared one stored in the bloc's own connection would keep
    // the bloc alive for good. The initial Idle is not recorded, as the connection comes after
    // construction.
    QObject::connect(bloc.get(), &BlocBase::stateChanged, bloc.get(),
                     [b = bloc.get()] { b->seen.push_back(b->state()); });
    return bloc;
}

}  // namespace

TEST(Bloc, HandlersStartAtOnceOverlapAndEqualStatesAreNotRepeated) {
    auto bloc = makeBloc();
    bloc->add(Load{60, 1});
    bloc->add(Load{10, 2});  // starts while the first still waits
    EXPECT_EQ(bloc->state(), CounterState(Loading{}));
    EXPECT_EQ(bloc->runningHandlers(), 2);
    ASSERT_TRUE(test::waitUntil([&] { return bloc->runningHandlers() == 0; }));
    // The second load finished first; "Loading" was announced once.
    EXPECT_EQ(bloc->seen, (std::vector<CounterState>{Loading{}, Loaded{2}, Loaded{1}}));

    bloc->add(Load{0, 1});
    EXPECT_EQ(bloc->seen.back(), CounterState(Loaded{1}));
    // Three states from before plus two. Loaded{1} counts again because Loading came between; only
    // a state equal to the current one is dropped.
    EXPECT_EQ(bloc->seen.size(), 5u);  // Loading, then Loaded{1} again after it
}

TEST(Bloc, AnUnexpectedErrorEndsOnlyItsHandler) {
    auto bloc = makeBloc();
    bloc->add(Load{0, 0, /*fail=*/true});
    EXPECT_EQ(bloc->state(), CounterState(Failed{QStringLiteral("Error")}));
    bloc->add(Load{0, 3});
    EXPECT_EQ(bloc->state(), CounterState(Loaded{3}));
}

TEST(Bloc, ClosedAndDroppedWhileWaitingIsNeverTouchedAfterwards) {
    // The counter is static, so blocs destroyed by earlier tests have already raised it.
    CounterBloc::destroyed = 0;
    auto bloc = makeBloc();
    bloc->add(Load{30, 1});
    // One waiting handler will emit a result and the other will throw, so both ways of ending are
    // tried after close.
    bloc->add(Load{30, 2, true});
    std::weak_ptr<CounterBloc> weak = bloc;
    int announcedAfterClose = 0;
    // Counts outside the bloc, whose own list is gone by the time of the check.
    QObject watcher;
    QObject::connect(bloc.get(), &BlocBase::stateChanged, &watcher, [&] { ++announcedAfterClose; });
    bloc->close();
    bloc->add(Reset{});  // ignored once closed
    bloc.reset();
    // Still alive: the waiting handlers own it until they finish.
    EXPECT_FALSE(weak.expired());
    ASSERT_TRUE(test::waitUntil([&] { return weak.expired(); }));
    EXPECT_EQ(CounterBloc::destroyed, 1);
    EXPECT_EQ(announcedAfterClose, 0);
}
