#pragma once

#include "core/network/http_types.h"
#include "features/work_orders/domain/work_order.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <memory>
#include <optional>

namespace vxgo {

class AppDatabase;
class Clock;

// The only code that reads or writes the work-order tables, and the only
// writer of "work_orders" outbox entries. Database errors (DatabaseException)
// pass through unchanged. The database must outlive it.
class WorkOrderLocalDatasource {
public:
    // `clock` stamps `updated_at` and outbox entries; the system clock when
    // none is given.
    explicit WorkOrderLocalDatasource(AppDatabase& database, std::shared_ptr<const Clock> clock = nullptr);

    // Inserts or rewrites every order and every item, all in one batch.
    // Nothing is deleted and nothing is consulted: a status changed locally
    // is overwritten by the one given here.
    QCoro::Task<> upsertAll(QList<WorkOrder> orders, QString tenantId);
    // The user's orders in the tenant, earliest due date first.
    QCoro::Task<QList<WorkOrder>> getByUser(QString tenantId, QString userId);
    // Writes the status and `updated_at`; answers the rows changed.
    QCoro::Task<qint64> setOrderStatus(QString orderId, WorkOrderStatus status);
    // Marks the item installed with these notes (none clears them); the
    // order's row is left alone. Answers the rows changed.
    QCoro::Task<qint64> setItemInstalled(QString itemId, std::optional<QString> notes);
    // One "work_orders" entry; answers its id.
    QCoro::Task<qint64> addToOutbox(QString operation, Json payload);

    // A change together with its outbox entry, all or nothing: a change the
    // service would never hear of must not stay on the device. Answer the
    // entry's id.
    QCoro::Task<qint64> setOrderStatusQueued(QString orderId, WorkOrderStatus status, QString operation, Json payload);
    QCoro::Task<qint64> setItemInstalledQueued(QString itemId, std::optional<QString> notes, QString operation,
                                               Json payload);

private:
    AppDatabase& _db;
    std::shared_ptr<const Clock> _clock;
};

}  // namespace vxgo
