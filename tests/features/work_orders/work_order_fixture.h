/*
 * Gives the work-order tests builders for items and orders with fixed values, and a test fixture
 * over a SQLite file in a temporary directory. The repository asks for the store and the store for
 * the database; each is made on first use and handed out again afterwards. One fake clock runs
 * through the store and the substitute, so expected dates are plain offsets from kNow. Teardown
 * waits out background refreshes before it closes the database they write to.
 */
#pragma once

#include "app/database_schema.h"
#include "core/database/app_database.h"
#include "core/platform/clock.h"
#include "features/work_orders/data/work_order_local_datasource.h"
#include "features/work_orders/data/work_order_remote_datasource.h"
#include "features/work_orders/data/work_order_repository_impl.h"
#include "features/work_orders/domain/work_order_use_cases.h"
#include "support/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace vxgo::test {

inline const QDateTime kNow = QDateTime(QDate(2025, 3, 10), QTime(9, 0));

inline WorkOrderItem item(QString id, QString orderId, ItemStatus status = ItemStatus::pending,
                          std::optional<QString> notes = std::nullopt) {
    return WorkOrderItem{std::move(id), std::move(orderId), QStringLiteral("Mueble"), 1, status, std::move(notes)};
}

inline WorkOrder order(QString id, QDateTime due, QList<WorkOrderItem> items = {},
                       QString tenant = QStringLiteral("t1"), QString user = QStringLiteral("42")) {
    WorkOrder o;
    o.id = std::move(id);
    o.tenantId = std::move(tenant);
    // Reads o.id because the id parameter has already been moved from.
    o.title = QStringLiteral("Orden ") + o.id;
    o.siteId = QStringLiteral("s1");
    o.assignedToId = std::move(user);
    o.dueDate = std::move(due);
    o.items = std::move(items);
    return o;
}

// A real database file, the store and, on demand, the repository over the
// in-memory substitute, all on one fake clock.
class WorkOrderTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (_repository) {
            // A refresh still running would write to a database being closed. If the wait fails,
            // ASSERT leaves the method here and the close below is skipped.
            ASSERT_TRUE(waitUntil([&] { return _repository->refreshesRunning() == 0; }));
        }
        _repository.reset();
        if (_db) run(_db->close());
    }

    AppDatabase& db() {
        if (!_db)
            _db = std::make_unique<AppDatabase>(
                openConnectionAt(_dir.filePath(QStringLiteral("vx_go.sqlite")), appDatabaseSchema()));
        return *_db;
    }

    std::shared_ptr<WorkOrderLocalDatasource> store() {
        if (!_store) _store = std::make_shared<WorkOrderLocalDatasource>(db(), clock);
        return _store;
    }

    // The remote argument counts only on the call that creates the repository. Later calls ignore
    // it, so a test with its own remote must pass it first.
    std::shared_ptr<WorkOrderRepositoryImpl> repository(std::shared_ptr<WorkOrderRemoteDatasource> remote = nullptr) {
        if (!_repository) {
            if (!remote) remote = std::make_shared<WorkOrderRemoteDatasourceMock>(clock);
            _repository = std::make_shared<WorkOrderRepositoryImpl>(store(), std::move(remote), QStringLiteral("t1"),
                                                                    QStringLiteral("42"));
        }
        return _repository;
    }

    QList<OutboxTableData> outbox() { return run(db().outboxTable.select({}, {OutboxTable::id.asc()})); }

    QList<WorkOrder> stored() { return run(store()->getByUser(QStringLiteral("t1"), QStringLiteral("42"))); }

    // The pointer leads into the list passed in. For a temporary such as stored() it is good only
    // until the end of that statement, so copy the order out there.
    static const WorkOrder* find(const QList<WorkOrder>& orders, const QString& id) {
        for (const auto& o : orders)
            if (o.id == id) return &o;
        return nullptr;
    }

    // Makes every later outbox insert fail, as a full disk would.
    void breakOutboxInserts() {
        run(db().customStatement(QStringLiteral(
            "CREATE TRIGGER refuse_outbox BEFORE INSERT ON outbox_table BEGIN SELECT RAISE(ABORT, 'disco lleno'); END")));
    }

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(kNow);
    // Declared before _db and therefore destroyed after it, so the directory is removed once the
    // database object is gone.
    QTemporaryDir _dir;
    std::unique_ptr<AppDatabase> _db;
    std::shared_ptr<WorkOrderLocalDatasource> _store;
    std::shared_ptr<WorkOrderRepositoryImpl> _repository;
};

}  // namespace vxgo::test
