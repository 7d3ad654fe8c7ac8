// The work-order state machine over the real repository, store and
// substitute: the states it announces, in order.

#include "features/work_orders/presentation/work_orders_bloc.h"
#include "work_order_fixture.h"

using namespace vxgo;
using namespace vxgo::test;

namespace {

// Puts the bloc on top of the fixture's repository and records each state it announces, so that
// tests can check the sequence and not just the final state.
class WorkOrdersBlocTest : public WorkOrderTest {
protected:
    void SetUp() override {
        bloc = Bloc<WorkOrdersEvent, WorkOrdersState>::create<WorkOrdersBloc>(
            std::make_shared<WorkOrderUseCases>(repository()));
        // The bloc is also the context object, so the connection ends with it. The slot runs
        // within the signal and copies the state as it is at that moment.
        QObject::connect(bloc.get(), &BlocBase::stateChanged, bloc.get(), [this] { states.push_back(bloc->state()); });
    }

    void TearDown() override {
        if (bloc) {
            // Handlers work through the repository, so they must end before the base teardown
            // waits for refreshes and closes the database. A test that has dropped its bloc skips
            // this part.
            ASSERT_TRUE(waitUntil([&] { return bloc->runningHandlers() == 0; }));
            bloc->close();
        }
        WorkOrderTest::TearDown();
    }

    // Adds the event, waits for every handler to end, and answers the states
    // announced meanwhile.
    std::vector<WorkOrdersState> send(WorkOrdersEvent event) {
        // Cleared first, so the answer holds the states of this event alone. The wait covers the
        // handlers, not a refresh that a read leaves running.
        states.clear();
        bloc->add(std::move(event));
        EXPECT_TRUE(waitUntil([&] { return bloc->runningHandlers() == 0; }));
        return states;
    }

    // Throws std::bad_variant_access when the current state is not the loaded one, so use it only
    // after a load has succeeded.
    const QList<WorkOrder>& loaded() const { return std::get<WorkOrdersLoaded>(bloc->state()).orders; }

    std::shared_ptr<WorkOrdersBloc> bloc;
    std::vector<WorkOrdersState> states;
};

const QString kNotAll = QStringLiteral("Instala todos los ítems antes de completar la orden");

}  // namespace

TEST_F(WorkOrdersBlocTest, LoadWithAnEmptyStoreShowsTheThreeOrders) {
    EXPECT_EQ(bloc->state(), WorkOrdersState(WorkOrdersInitial{}));
    const auto seen = send(WorkOrdersLoadRequested{});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], WorkOrdersState(WorkOrdersLoading{}));
    EXPECT_EQ(seen[1], WorkOrdersState(WorkOrdersLoaded{WorkOrderRemoteDatasourceMock::fixture("t1", "42", kNow)}));
}

TEST_F(WorkOrdersBlocTest, ASuccessfulChangeReloadsTheList) {
    send(WorkOrdersLoadRequested{});
    const auto seen = send(WorkOrdersStartRequested{QStringLiteral("wo1")});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], WorkOrdersState(WorkOrdersLoading{}));
    // The reload is answered from the store, where the change is already written, so it shows
    // inProgress before any refresh can put back the substitute's status.
    EXPECT_EQ(find(loaded(), "wo1")->status, WorkOrderStatus::inProgress);
}

TEST_F(WorkOrdersBlocTest, CompletingAnOrderGoesByTheItemsAsLoaded) {
    send(WorkOrdersLoadRequested{});
    // One item still pending: refused, and the list is not reloaded.
    EXPECT_EQ(send(WorkOrdersOrderCompleted{QStringLiteral("wo2")}),
              std::vector<WorkOrdersState>{WorkOrdersError{kNotAll}});

    // The error state has replaced the list, and completion is judged by the loaded list, so it
    // must be loaded again first. Each item change then reloads it, taking wo2 from 1 to 3 of 3
    // installed.
    send(WorkOrdersLoadRequested{});
    send(WorkOrdersItemCompleted{QStringLiteral("wo2-i2"), std::nullopt});
    send(WorkOrdersItemCompleted{QStringLiteral("wo2-i3"), QStringLiteral("Sin novedad")});
    ASSERT_TRUE(find(loaded(), "wo2")->allItemsInstalled());
    const auto seen = send(WorkOrdersOrderCompleted{QStringLiteral("wo2")});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(find(loaded(), "wo2")->status, WorkOrderStatus::completed);
}

TEST_F(WorkOrdersBlocTest, OrderCompletedOutsideALoadedListOrForAnUnknownOrderDoesNothing) {
    EXPECT_TRUE(send(WorkOrdersOrderCompleted{QStringLiteral("wo1")}).empty()) << "initial";

    // While loading: the load's own states only.
    states.clear();
    bloc->add(WorkOrdersLoadRequested{});
    // Holds without any waiting: add() runs the load up to its first suspension, so the next event
    // really does arrive during loading.
    ASSERT_EQ(bloc->state(), WorkOrdersState(WorkOrdersLoading{}));
    bloc->add(WorkOrdersOrderCompleted{QStringLiteral("wo1")});
    ASSERT_TRUE(waitUntil([&] { return bloc->runningHandlers() == 0; }));
    // Loading and Loaded come from the load itself. A completion that had been acted on would have
    // added more.
    EXPECT_EQ(states.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<WorkOrdersLoaded>(bloc->state()));

    EXPECT_TRUE(send(WorkOrdersOrderCompleted{QStringLiteral("nope")}).empty());

    // The missing reason is refused, which leaves the bloc in the error state with no list to look
    // wo1 up in.
    send(WorkOrdersBlockageReported{QStringLiteral("wo1"), QString()});
    EXPECT_TRUE(send(WorkOrdersOrderCompleted{QStringLiteral("wo1")}).empty()) << "error";
    EXPECT_TRUE(outbox().isEmpty());
}

TEST_F(WorkOrdersBlocTest, FailedChangesShowTheirMessageWithoutLoading) {
    send(WorkOrdersLoadRequested{});
    EXPECT_EQ(send(WorkOrdersBlockageReported{QStringLiteral("wo1"), QStringLiteral("   ")}),
              std::vector<WorkOrdersState>{WorkOrdersError{"El motivo del bloqueo es obligatorio"}});

    breakOutboxInserts();
    const auto seen = send(WorkOrdersStartRequested{QStringLiteral("wo3")});
    // A single state: Loading is announced only after a change has succeeded, so a failed one goes
    // straight to the error.
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<WorkOrdersError>(seen[0]));
    EXPECT_TRUE(std::get<WorkOrdersError>(seen[0]).message.contains(QStringLiteral("disco lleno")));
}

TEST_F(WorkOrdersBlocTest, ClosingWhileALoadWaitsAnnouncesNothing) {
    bloc->add(WorkOrdersLoadRequested{});  // waits on the substitute's delay
    // Watches the bloc without keeping it alive, to show when the last owner lets go.
    std::weak_ptr<WorkOrdersBloc> weak = bloc;
    bloc->close();
    // Drops the Loading announced before the close, so that anything recorded from here on would
    // be a late announcement.
    states.clear();
    bloc.reset();
    // The waiting load may still hold the bloc after the test has let go of its pointer. Expiry
    // means that the load has ended and released it, so the check below comes after its last
    // chance to announce a state.
    ASSERT_TRUE(waitUntil([&] { return weak.expired(); }));
    EXPECT_TRUE(states.empty());
}
