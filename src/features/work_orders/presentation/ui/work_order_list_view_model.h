#pragma once

#include "core/models/keyed_list_model.h"
#include "features/work_orders/presentation/ui/work_order_screens.h"
#include "features/work_orders/domain/work_order.h"

#include <QObject>
#include <QQmlEngine>
#include <QVariantList>

namespace vxgo {

// The list of the worker's orders.
class WorkOrderListViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the application")
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    // Rows {orderId, title, style, itemsText, dueText}, earliest due date first,
    // each known by its id; kept while the next load runs.
    Q_PROPERTY(vxgo::KeyedListModel* orders READ ordersModel CONSTANT)
    Q_PROPERTY(bool empty READ empty NOTIFY emptyChanged)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)

public:
    enum class Phase { Loading, Loaded, Error };
    Q_ENUM(Phase)

    explicit WorkOrderListViewModel(WorkOrderScreensPtr screens, QObject* parent = nullptr);

    Phase phase() const { return _phase; }
    QString errorMessage() const { return _error; }
    KeyedListModel* ordersModel() const { return _orders; }
    QVariantList orders() const { return _orders->toVariantList(); }
    bool empty() const { return _phase == Phase::Loaded && _orders->count() == 0; }
    QString emptyText() const { return QStringLiteral("No tienes órdenes asignadas"); }

    Q_INVOKABLE void reload();
    Q_INVOKABLE void open(const QString& orderId);
    Q_INVOKABLE void back();

    // "1/3 ítems".
    static QString itemsText(const WorkOrder& order);
    // "Vence 12 mar": the due date as "d MMM" in Spanish.
    static QString dueText(const QDateTime& due);

signals:
    void phaseChanged();
    void errorMessageChanged();
    void emptyChanged();

private:
    void _onState();

    WorkOrderScreensPtr _screens;
    Phase _phase = Phase::Loading;
    QString _error;
    KeyedListModel* _orders;
};

}  // namespace vxgo
