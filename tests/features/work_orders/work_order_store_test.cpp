// The work-order store on a real SQLite file.

#include "work_order_fixture.h"

#include <nlohmann/json.hpp>

using namespace vxgo;
using namespace vxgo::test;

TEST_F(WorkOrderTest, ReadsOnlyTheUsersOrdersOfTheTenantEarliestDueFirst) {
    // The two foreign orders are due at kNow, earlier than the rest, so they would lead the list
    // if a filter slipped. "other-tenant" is written by a call for t1 and still must not be read
    // for t1: an order's own tenantId decides.
    run(store()->upsertAll({order("late", kNow.addDays(5), {item("l1", "late"), item("l2", "late")}),
                            order("soon", kNow.addDays(1)),
                            order("other-user", kNow, {}, QStringLiteral("t1"), QStringLiteral("7")),
                            order("other-tenant", kNow, {}, QStringLiteral("t2"), QStringLiteral("42")),
                            order("mid", kNow.addDays(3), {item("m1", "mid")})},
                           QStringLiteral("t1")));

    const auto orders = stored();
    QStringList ids;
    for (const auto& o : orders) ids << o.id;
    EXPECT_EQ(ids, (QStringList{"soon", "mid", "late"}));
    // An order without items must still appear, with an empty list.
    EXPECT_TRUE(orders[0].items.isEmpty());
    ASSERT_EQ(orders[2].items.size(), 2);
    EXPECT_EQ(orders[2].items[0].id, QStringLiteral("l1"));
    EXPECT_EQ(orders[2].items[1].id, QStringLiteral("l2"));
}

TEST_F(WorkOrderTest, UpsertReplacesWhatWasChangedLocally) {
    run(store()->upsertAll({order("wo", kNow.addDays(1), {item("i1", "wo")})}, QStringLiteral("t1")));
    run(store()->setOrderStatus(QStringLiteral("wo"), WorkOrderStatus::blocked));
    run(store()->setItemInstalled(QStringLiteral("i1"), QStringLiteral("instalado sin tapa")));

    // Built with the default pending statuses and no item notes. Equality with the stored order
    // therefore also proves that the local blocked status, the installed item and its note are
    // gone.
    auto fresh = order("wo", kNow.addDays(4), {item("i1", "wo")});
    fresh.title = QStringLiteral("Título nuevo");
    fresh.notes = QStringLiteral("Llamar antes");
    clock->advance(60'000);
    run(store()->upsertAll({fresh}, QStringLiteral("t1")));

    EXPECT_EQ(stored(), QList<WorkOrder>{fresh});
    // updatedAt is read from the row because the order built above has no say in it. The store
    // stamps it from its clock: 60,000 ms after kNow is kNow plus 60 seconds.
    const auto row = run(db().table<WorkOrdersTable>().getSingle(WorkOrdersTable::id.equals(QStringLiteral("wo"))));
    EXPECT_EQ(row.updatedAt, kNow.addSecs(60));
}

TEST_F(WorkOrderTest, StatusAndItemChangesTouchOnlyTheirColumns) {
    run(store()->upsertAll({order("wo", kNow.addDays(1), {item("i1", "wo", ItemStatus::pending, QStringLiteral("x"))})},
                           QStringLiteral("t1")));
    clock->advance(5'000);

    // The result is the number of rows changed, 1 for a known item.
    EXPECT_EQ(run(store()->setItemInstalled(QStringLiteral("i1"), std::nullopt)), 1);
    auto orders = stored();
    EXPECT_EQ(orders[0].items[0].status, ItemStatus::installed);
    EXPECT_EQ(orders[0].items[0].notes, std::nullopt) << "no notes clears the old ones";
    // The clock is already 5 seconds on, so a stamp by the item change would show here. The order
    // still has the time of the upsert.
    EXPECT_EQ(run(db().table<WorkOrdersTable>().getSingle(WorkOrdersTable::id.equals(QStringLiteral("wo")))).updatedAt,
              kNow)
        << "the order's row is not touched by an item change";

    EXPECT_EQ(run(store()->setOrderStatus(QStringLiteral("wo"), WorkOrderStatus::inProgress)), 1);
    const auto row = run(db().table<WorkOrdersTable>().getSingle(WorkOrdersTable::id.equals(QStringLiteral("wo"))));
    EXPECT_EQ(row.status, QStringLiteral("in_progress"));
    // Unlike the item change, an order status change does stamp the order's row.
    EXPECT_EQ(row.updatedAt, kNow.addSecs(5));
    EXPECT_EQ(row.title, QStringLiteral("Orden wo"));

    // An unknown id is no error: nothing matches and the count is 0, so a caller that cares has to
    // look at the result.
    EXPECT_EQ(run(store()->setOrderStatus(QStringLiteral("nope"), WorkOrderStatus::completed)), 0);
    EXPECT_EQ(run(store()->setItemInstalled(QStringLiteral("nope"), std::nullopt)), 0);
}

TEST_F(WorkOrderTest, OutboxEntriesAreWorkOrderEntriesWithTheTableDefaults) {
    Json payload = Json::object();
    payload["item_id"] = "i1";
    payload["notes"] = nullptr;
    // Returns the id of the new row, and later entries get higher ones. Sorting by id therefore
    // gives the order in which entries were queued.
    const qint64 first = run(store()->addToOutbox(QStringLiteral("complete_item"), payload));
    const qint64 second = run(store()->addToOutbox(QStringLiteral("start"), Json{{"id", "wo"}}));
    EXPECT_GT(second, first);

    const auto entries = outbox();
    ASSERT_EQ(entries.size(), 2);
    // The caller passed only the operation and the payload. The feature name, the status, the 0
    // and the time are filled in on the way to the row.
    EXPECT_EQ(entries[0], (OutboxTableData{first, "work_orders", "complete_item", R"({"item_id":"i1","notes":null})",
                                           "pending", 0, kNow}));
}

TEST_F(WorkOrderTest, AFailedUpsertLeavesTheTablesAsTheyWere) {
    run(store()->upsertAll({order("wo", kNow.addDays(1), {item("i1", "wo")})}, QStringLiteral("t1")));
    const auto before = stored();
    // Fires on UPDATE only. Item i1 already exists, so writing it again in the second upsert runs
    // into the trigger.
    run(db().customStatement(QStringLiteral(
        "CREATE TRIGGER refuse_item BEFORE UPDATE ON work_order_items_table BEGIN SELECT RAISE(ABORT, 'no'); END")));

    auto changed = order("wo", kNow.addDays(9), {item("i1", "wo", ItemStatus::installed)});
    changed.status = WorkOrderStatus::completed;
    // One failing item must undo the whole call, including the new due date and status of "wo" and
    // the added order "new".
    EXPECT_THROW(run(store()->upsertAll({changed, order("new", kNow)}, QStringLiteral("t1"))), DatabaseException);
    EXPECT_EQ(stored(), before);
}
