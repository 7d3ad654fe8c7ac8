#pragma once

#include "features/work_orders/domain/work_order.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <chrono>
#include <memory>
#include <optional>

namespace vxgo {

class Clock;

// The service side of work orders. The four changes are called only by the
// sync engine, never by the repository.
class WorkOrderRemoteDatasource {
public:
    virtual ~WorkOrderRemoteDatasource() = default;

    virtual QCoro::Task<QList<WorkOrder>> getMyOrders(QString tenantId, QString userId) = 0;
    virtual QCoro::Task<> startOrder(QString orderId) = 0;
    virtual QCoro::Task<> completeItem(QString itemId, std::optional<QString> notes) = 0;
    virtual QCoro::Task<> completeOrder(QString orderId) = 0;
    virtual QCoro::Task<> reportBlockage(QString orderId, QString reason) = 0;
};

// The in-memory stand-in used in this system: three fixed orders, handed to
// whoever asks as their own, and every change accepted after a short delay.
// It keeps no state, so later fetches report the fixture's statuses again.
// Its coroutines never touch the object after their delay, so it may go away
// while one waits.
class WorkOrderRemoteDatasourceMock : public WorkOrderRemoteDatasource {
public:
    static constexpr std::chrono::milliseconds kFetchDelay{250};
    static constexpr std::chrono::milliseconds kChangeDelay{120};

    // `clock` gives the moment the due dates count from; the system clock
    // when none is given.
    explicit WorkOrderRemoteDatasourceMock(std::shared_ptr<const Clock> clock = nullptr);

    QCoro::Task<QList<WorkOrder>> getMyOrders(QString tenantId, QString userId) override;
    QCoro::Task<> startOrder(QString orderId) override;
    QCoro::Task<> completeItem(QString itemId, std::optional<QString> notes) override;
    QCoro::Task<> completeOrder(QString orderId) override;
    QCoro::Task<> reportBlockage(QString orderId, QString reason) override;

    // The three orders as fetched at `now`.
    static QList<WorkOrder> fixture(const QString& tenantId, const QString& userId, const QDateTime& now);

private:
    std::shared_ptr<const Clock> _clock;
};

}  // namespace vxgo
