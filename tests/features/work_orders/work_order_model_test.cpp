// Conversions between work orders and table rows, and the derived values
// that decide whether an order may be completed.

#include "features/work_orders/data/work_order_model.h"
#include "work_order_fixture.h"

using namespace vxgo;
using namespace vxgo::test;

TEST(WorkOrderModel, StatusTextsReadExactlyAndAnythingElseIsPending) {
    // Each row gives one text and what both readers make of it. Orders and items have separate
    // vocabularies: "completed" is no item status and "installed" no order status, so each reads
    // as pending on the other side. The match is case-sensitive, as "In_Progress" shows.
    const struct {
        const char* text;
        WorkOrderStatus order;
        ItemStatus item;
    } cases[] = {
        {"pending", WorkOrderStatus::pending, ItemStatus::pending},
        {"in_progress", WorkOrderStatus::inProgress, ItemStatus::pending},
        {"completed", WorkOrderStatus::completed, ItemStatus::pending},
        {"blocked", WorkOrderStatus::blocked, ItemStatus::pending},
        {"installed", WorkOrderStatus::pending, ItemStatus::installed},
        {"In_Progress", WorkOrderStatus::pending, ItemStatus::pending},
        {"Installed", WorkOrderStatus::pending, ItemStatus::pending},
        {"", WorkOrderStatus::pending, ItemStatus::pending},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(WorkOrderModel::orderStatusFrom(text), c.order) << c.text;
        EXPECT_EQ(WorkOrderModel::itemStatusFrom(text), c.item) << c.text;
    }
    // ... and back: the text forms round-trip.
    for (auto s : {WorkOrderStatus::pending, WorkOrderStatus::inProgress, WorkOrderStatus::completed,
                   WorkOrderStatus::blocked})
        EXPECT_EQ(WorkOrderModel::orderStatusFrom(workOrderStatusText(s)), s);
}

// An empty list has 0 of 0 installed, so comparing the counts alone would call it complete. The
// empty case needs its own answer.
TEST(WorkOrderModel, InstalledCountAndAllItemsInstalled) {
    auto o = order(QStringLiteral("wo"), kNow);
    EXPECT_EQ(o.installedCount(), 0);
    EXPECT_FALSE(o.allItemsInstalled()) << "an order without items can never be completed";

    // Item c takes the default status, pending, which makes this 2 of 3.
    o.items = {item("a", "wo", ItemStatus::installed), item("b", "wo", ItemStatus::installed), item("c", "wo")};
    EXPECT_EQ(o.installedCount(), 2);
    EXPECT_FALSE(o.allItemsInstalled());

    o.items[2].status = ItemStatus::installed;
    EXPECT_EQ(o.installedCount(), 3);
    EXPECT_TRUE(o.allItemsInstalled());
}

TEST(WorkOrderModel, CompanionsCarryEveryColumnAndRowsReadBack) {
    auto o = order(QStringLiteral("wo"), kNow.addDays(2),
                   {item("i1", "wo", ItemStatus::installed, QStringLiteral("ok")), item("i2", "wo")});
    o.status = WorkOrderStatus::blocked;
    o.notes = QStringLiteral("Portería cerrada");

    const auto row = WorkOrderModel::orderCompanion(o, kNow);
    EXPECT_EQ(row.status.get(), QStringLiteral("blocked"));
    EXPECT_EQ(row.updatedAt.get(), kNow);
    EXPECT_EQ(row.notes.get(), QStringLiteral("Portería cerrada"));
    // An item does not carry its tenant, so the caller supplies it. "t9" differs from the order's
    // own "t1" and shows that the argument is what lands in the row.
    const auto i1 = WorkOrderModel::itemCompanion(o.items[0], QStringLiteral("t9"));
    EXPECT_EQ(i1.tenantId.get(), QStringLiteral("t9"));
    EXPECT_EQ(i1.status.get(), QStringLiteral("installed"));
    // Notes left out are present as NULL, so an upsert clears old ones.
    EXPECT_TRUE(WorkOrderModel::itemCompanion(o.items[1], QStringLiteral("t9")).notes.present());
    EXPECT_TRUE(WorkOrderModel::orderCompanion(order(QStringLiteral("x"), kNow), kNow).notes.present());

    // Filled by position, so the values must follow the order of the row's fields. The due date is
    // two days after kNow and updatedAt is kNow itself; a conversion that mixed up the two would
    // fail the comparison below.
    const WorkOrdersTableData orderRow{o.id,      o.tenantId,   o.title,   o.siteId, o.assignedToId,
                                       "blocked", o.dueDate,    o.notes,   kNow};
    const QList<WorkOrderItemsTableData> itemRows{
        {"i1", "wo", "t9", "Mueble", 1, "installed", QStringLiteral("ok")},
        {"i2", "wo", "t9", "Mueble", 1, "pending", std::nullopt},
    };
    // Compares whole orders, so the statuses must come back from text and the NULL notes of i2 as
    // no value.
    EXPECT_EQ(WorkOrderModel::fromRows(orderRow, itemRows), o);
}
