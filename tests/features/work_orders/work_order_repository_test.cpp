// The repository over the real store and the in-memory substitute: cache
// first, background refresh that overwrites local statuses, local changes
// with their outbox entries, and the two rules of the use cases.

#include "core/error/app_exception.h"
#include "work_order_fixture.h"

#include <QElapsedTimer>

using namespace vxgo;
using namespace vxgo::test;

namespace {

// A remote side that cannot be reached.
class UnreachableRemote : public WorkOrderRemoteDatasource {
public:
    QCoro::Task<QList<WorkOrder>> getMyOrders(QString, QString) override {
        throw NetworkException();
        // Never reached, but its co_return makes the method a coroutine. The exception is then
        // held in the task and appears when the task is awaited, as it would for a real fetch,
        // instead of leaving the call itself.
        co_return {};
    }
    // The changes succeed and do nothing; only the read fails.
    QCoro::Task<> startOrder(QString) override { co_return; }
    QCoro::Task<> completeItem(QString, std::optional<QString>) override { co_return; }
    QCoro::Task<> completeOrder(QString) override { co_return; }
    QCoro::Task<> reportBlockage(QString, QString) override { co_return; }
};

QStringList ids(const QList<WorkOrder>& orders) {
    QStringList out;
    for (const auto& o : orders) out << o.id;
    return out;
}

}  // namespace

TEST_F(WorkOrderTest, FirstReadFillsTheStoreFromTheSubstitute) {
    QElapsedTimer elapsed;
    elapsed.start();
    const auto result = run(repository()->getMyOrders());
    // The substitute's fetch delay is part of its behaviour (a lower bound,
    // never an upper one).
    EXPECT_GE(elapsed.elapsed(), 250);
    ASSERT_FALSE(result.isFailure());
    const auto& orders = result.value();
    EXPECT_EQ(ids(orders), (QStringList{"wo1", "wo2", "wo3"}));
    // The clock has not moved, so the substitute's orders for kNow are exactly what the read must
    // return after passing through the store.
    EXPECT_EQ(orders, WorkOrderRemoteDatasourceMock::fixture("t1", "42", kNow));
    EXPECT_EQ(orders[1].status, WorkOrderStatus::inProgress);
    // wo2 starts with 1 of its 3 items installed. Later tests build on this by completing wo2-i2
    // and wo2-i3.
    EXPECT_EQ(orders[1].installedCount(), 1);
    EXPECT_EQ(orders[2].dueDate, kNow.addDays(4));
    EXPECT_EQ(repository()->refreshesRunning(), 0) << "a first fill starts no second fetch";
}

TEST_F(WorkOrderTest, LaterReadsAnswerFromTheStoreAndRefreshBehind) {
    run(repository()->getMyOrders());
    clock->advance(24 * 3600 * 1000);  // the substitute's due dates move with the clock

    // The first fetch, at kNow, stored a due date of kNow plus 1 day for wo1. The clock is now one
    // day on, so a new fetch yields plus 2 days. This read still returns plus 1, which proves it
    // did not wait for the fetch.
    const auto second = run(repository()->getMyOrders());
    EXPECT_EQ(repository()->refreshesRunning(), 1);
    EXPECT_EQ(second.value()[0].dueDate, kNow.addDays(1)) << "answered from the store, before the refresh";
    ASSERT_TRUE(waitUntil([&] { return repository()->refreshesRunning() == 0; }));
    // Reads the store directly, because another getMyOrders() would start a further refresh.
    EXPECT_EQ(stored()[0].dueDate, kNow.addDays(2));
}

TEST_F(WorkOrderTest, ARefreshOverwritesALocalStatusWhileItsEntryStaysQueued) {
    run(repository()->getMyOrders());
    ASSERT_FALSE(run(repository()->startOrder(QStringLiteral("wo1"))).isFailure());

    // Answered from the store, where the start is already written, while a refresh begins behind
    // it. The substitute still has wo1 as pending and puts that status back once the refresh
    // lands.
    const auto afterStart = run(repository()->getMyOrders());
    EXPECT_EQ(find(afterStart.value(), "wo1")->status, WorkOrderStatus::inProgress);
    ASSERT_TRUE(waitUntil([&] { return repository()->refreshesRunning() == 0; }));
    const auto afterRefresh = run(repository()->getMyOrders());
    EXPECT_EQ(find(afterRefresh.value(), "wo1")->status, WorkOrderStatus::pending);

    const auto entries = outbox();
    // The refresh replaces the order's row but leaves the outbox alone, so the start is still
    // queued although the store shows pending again.
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].operation, QStringLiteral("start"));
    EXPECT_EQ(entries[0].payload, QStringLiteral(R"({"id":"wo1"})"));
}

TEST_F(WorkOrderTest, ChangesWriteTheStoreAndOneEntryEach) {
    run(repository()->getMyOrders());
    auto useCases = std::make_shared<WorkOrderUseCases>(repository());
    ASSERT_FALSE(run(useCases->completeItem(QStringLiteral("wo2-i2"), std::nullopt)).isFailure());
    ASSERT_FALSE(run(useCases->completeItem(QStringLiteral("wo2-i3"), QStringLiteral("Sellado"))).isFailure());
    // Copied within the statement, since the list that find() points into is a temporary. The
    // state is read through stored() and not getMyOrders(), whose refresh would overwrite the
    // local changes under test.
    auto wo2 = *find(stored(), "wo2");
    ASSERT_TRUE(wo2.allItemsInstalled());
    ASSERT_FALSE(run(useCases->completeOrder(wo2)).isFailure());
    ASSERT_FALSE(run(useCases->reportBlockage(QStringLiteral("wo3"), QStringLiteral("  Falta material \n"))).isFailure());

    const auto orders = stored();
    EXPECT_EQ(find(orders, "wo2")->status, WorkOrderStatus::completed);
    EXPECT_EQ(find(orders, "wo2")->items[2].notes, QStringLiteral("Sellado"));
    EXPECT_EQ(find(orders, "wo3")->status, WorkOrderStatus::blocked);

    // Entries must come in the order of the changes. Payloads are compared as text, so key order
    // and spacing count. Missing notes are written as null and not left out, and the blockage
    // reason has lost the blanks and the newline around it.
    const QList<std::pair<QString, QString>> expected{
        {"complete_item", R"({"item_id":"wo2-i2","notes":null})"},
        {"complete_item", R"({"item_id":"wo2-i3","notes":"Sellado"})"},
        {"complete_order", R"({"id":"wo2"})"},
        {"report_blockage", R"({"id":"wo3","reason":"Falta material"})"},
    };
    QList<std::pair<QString, QString>> actual;
    for (const auto& e : outbox()) {
        EXPECT_EQ(e.feature, QStringLiteral("work_orders"));
        actual.append({e.operation, e.payload});
    }
    EXPECT_EQ(actual, expected);
}

TEST_F(WorkOrderTest, TheRulesRefuseBeforeAnythingIsWritten) {
    run(repository()->getMyOrders());
    WorkOrderUseCases useCases(repository());
    const auto before = stored();

    // A reason of nothing but whitespace is empty after trimming and counts as missing.
    const auto blank = run(useCases.reportBlockage(QStringLiteral("wo1"), QStringLiteral(" \t ")));
    EXPECT_EQ(blank, Result<void>(WorkOrderFailure{"El motivo del bloqueo es obligatorio"}));

    const QString notAll = QStringLiteral("Instala todos los ítems antes de completar la orden");
    // The rule judges the order it is handed. wo2 has 1 of 3 items installed, and "empty" was
    // never stored, yet it gets the same refusal because it has no items.
    EXPECT_EQ(run(useCases.completeOrder(*find(before, "wo2"))), Result<void>(WorkOrderFailure{notAll}));
    EXPECT_EQ(run(useCases.completeOrder(order("empty", kNow))), Result<void>(WorkOrderFailure{notAll}));

    EXPECT_TRUE(outbox().isEmpty());
    EXPECT_EQ(stored(), before);
}

TEST_F(WorkOrderTest, FailuresComeBackAsTheirKinds) {
    // A read the remote side cannot answer, with nothing stored.
    const auto read = run(repository(std::make_shared<UnreachableRemote>())->getMyOrders());
    EXPECT_EQ(read, (Result<QList<WorkOrder>>(ServerFailure{"Sin conexión a internet"})));

    // The entry cannot be written: the change goes with it, for every kind
    // of change, so that nothing stays here that the service never hears of.
    const auto withItem = order("wo", kNow, {item(QStringLiteral("wo-i1"), QStringLiteral("wo"))});
    const auto before = [&] {
        // Seeds the store directly, since this test's remote cannot fill it. What is read back
        // becomes the state that each failed change must leave behind.
        run(store()->upsertAll({withItem}, QStringLiteral("t1")));
        return stored();
    }();
    ASSERT_FALSE(before[0].items.isEmpty());
    breakOutboxInserts();
    const QString itemId = before[0].items[0].id;
    // Kept as functions so that each change starts in its own turn of the loop, after the trigger
    // is in place and under its own trace name.
    const std::pair<const char*, std::function<QCoro::Task<Result<void>>()>> changes[] = {
        {"start", [&] { return repository()->startOrder(QStringLiteral("wo")); }},
        {"complete item", [&] { return repository()->completeItem(itemId, QStringLiteral("Listo")); }},
        {"complete order", [&] { return repository()->completeOrder(QStringLiteral("wo")); }},
        {"report blockage", [&] { return repository()->reportBlockage(QStringLiteral("wo"), QStringLiteral("Sin acceso")); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        const auto result = run(change());
        ASSERT_TRUE(result.isFailure());
        EXPECT_TRUE(result.failure().is<CacheFailure>());
        // The trigger's own text must reach the message. This shows that the outbox insert was
        // what failed, and not an earlier step such as finding the row.
        EXPECT_TRUE(result.failure().message().contains(QStringLiteral("disco lleno")))
            << result.failure().message().toStdString();
        // The status or item update belongs to the same unit of work as the entry, so it must be
        // undone with it.
        EXPECT_EQ(stored(), before);
        EXPECT_TRUE(outbox().isEmpty());
    }

    // A store that fails altogether.
    run(db().close());
    const auto afterClose = run(repository()->getMyOrders());
    ASSERT_TRUE(afterClose.isFailure());
    // With the database closed, a failed read is reported as ServerFailure and a failed change as
    // CacheFailure.
    EXPECT_TRUE(afterClose.failure().is<ServerFailure>());
    EXPECT_TRUE(run(repository()->completeItem(QStringLiteral("x"), std::nullopt)).failure().is<CacheFailure>());
    // TearDown closes only a database that is still there, so dropping this one keeps it from
    // being closed a second time.
    _db.reset();
}
