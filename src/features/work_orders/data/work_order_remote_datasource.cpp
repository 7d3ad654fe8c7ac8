/*
 * Simulates the work-order service with timed coroutines and a fixture built afresh on each fetch.
 * The public methods are thin wrappers that start free coroutines, handing over copies of what
 * these need instead of the object itself. A fetch waits, then builds the orders from the clock's
 * time; a change just waits and ignores its arguments.
 */
#include "features/work_orders/data/work_order_remote_datasource.h"

#include "core/platform/clock.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

namespace vxgo {

namespace {

// A precise timer: a coarse one may fire a little early, and callers rely
// on the delay being at least what is stated.
QCoro::Task<> pause(std::chrono::milliseconds delay) {
    // The timer lives in the coroutine's frame until the wait ends. It must be started before the
    // co_await, since awaiting an inactive timer doesn't wait at all.
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(delay);
    co_await timer;
}

WorkOrderItem item(const char* id, const QString& orderId, const char* description, qint64 quantity,
                   ItemStatus status = ItemStatus::pending) {
    // The texts hold accented letters such as "Mesón", hence the explicit UTF-8 decoding.
    return WorkOrderItem{QString::fromUtf8(id), orderId, QString::fromUtf8(description), quantity, status, std::nullopt};
}

WorkOrder order(const char* id, const char* title, const char* siteId, WorkOrderStatus status, int dueInDays,
                const QString& tenantId, const QString& userId, const QDateTime& now) {
    WorkOrder o;
    o.id = QString::fromUtf8(id);
    o.tenantId = tenantId;
    o.title = QString::fromUtf8(title);
    o.siteId = QString::fromUtf8(siteId);
    o.assignedToId = userId;
    o.status = status;
    // Widened to 64 bits before multiplying; 4 days give 345,600 seconds.
    o.dueDate = now.addSecs(qint64(dueInDays) * 24 * 3600);  // whole 24-hour steps
    return o;
}

QCoro::Task<QList<WorkOrder>> fetch(std::shared_ptr<const Clock> clock, QString tenantId, QString userId) {
    co_await pause(WorkOrderRemoteDatasourceMock::kFetchDelay);
    // The clock is read after the delay, so due dates count from the moment the answer is ready,
    // not from the request.
    co_return WorkOrderRemoteDatasourceMock::fixture(tenantId, userId, clock->now());
}

QCoro::Task<> accept() { co_await pause(WorkOrderRemoteDatasourceMock::kChangeDelay); }

}  // namespace

// A null clock is replaced here, so fetch can use the pointer without checking it.
WorkOrderRemoteDatasourceMock::WorkOrderRemoteDatasourceMock(std::shared_ptr<const Clock> clock)
    : _clock(clock ? std::move(clock) : std::make_shared<SystemClock>()) {}

QList<WorkOrder> WorkOrderRemoteDatasourceMock::fixture(const QString& tenantId, const QString& userId,
                                                        const QDateTime& now) {
    auto wo1 = order("wo1", "Instalación closet alcoba principal", "s1", WorkOrderStatus::pending, 1, tenantId,
                     userId, now);
    // Items are filled in after the order exists because each one carries its order's id.
    wo1.items = {item("wo1-i1", wo1.id, "Closet melamina blanco 2.4m", 1),
                 item("wo1-i2", wo1.id, "Puertas corredizas (par)", 2),
                 item("wo1-i3", wo1.id, "Cajonera interna", 1)};
    auto wo2 = order("wo2", "Cocina integral apto 302", "s1", WorkOrderStatus::inProgress, 2, tenantId, userId, now);
    // One of three items is installed, so allItemsInstalled() is false and completing this order
    // as fetched is refused by the use cases.
    wo2.items = {item("wo2-i1", wo2.id, "Mueble inferior 3.0m", 1, ItemStatus::installed),
                 item("wo2-i2", wo2.id, "Mueble superior 3.0m", 1),
                 item("wo2-i3", wo2.id, "Mesón cuarzo", 1)};
    auto wo3 = order("wo3", "Vestier residencia Las Palmas", "s2", WorkOrderStatus::pending, 4, tenantId, userId, now);
    wo3.items = {item("wo3-i1", wo3.id, "Módulo vestier en L", 1),
                 item("wo3-i2", wo3.id, "Espejo de cuerpo entero", 1)};
    return {wo1, wo2, wo3};
}

QCoro::Task<QList<WorkOrder>> WorkOrderRemoteDatasourceMock::getMyOrders(QString tenantId, QString userId) {
    return fetch(_clock, std::move(tenantId), std::move(userId));
}

QCoro::Task<> WorkOrderRemoteDatasourceMock::startOrder(QString) { return accept(); }

QCoro::Task<> WorkOrderRemoteDatasourceMock::completeItem(QString, std::optional<QString>) { return accept(); }

QCoro::Task<> WorkOrderRemoteDatasourceMock::completeOrder(QString) { return accept(); }

QCoro::Task<> WorkOrderRemoteDatasourceMock::reportBlockage(QString, QString) { return accept(); }

}  // namespace vxgo
