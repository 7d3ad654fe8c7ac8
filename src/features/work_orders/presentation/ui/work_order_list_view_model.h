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
    // "loading", "loaded" or "error".
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    // Rows {orderId, title, style, itemsText, dueText}, earliest due date first,
    // each known by its id; kept while the next load runs.
    Q_PROPERTY(QAbstractListModel* orders READ ordersModel CONSTANT)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)

public:
    explicit WorkOrderListViewModel(WorkOrderScreensPtr screens, QObject* parent = nullptr);

    QString phase() const { return _phase; }
    QString errorMessage() const { return _error; }
    KeyedListModel* ordersModel() const { return _orders; }
    QVariantList orders() const { return _orders->toVariantList(); }
    bool empty() const { return _phase == QLatin1String("loaded") && _orders->count() == 0; }
    QString emptyText() const { return QStringLiteral("No tienes órdenes asignadas"); }

    Q_INVOKABLE void reload();
    Q_INVOKABLE void open(const QString& orderId);
    Q_INVOKABLE void back();

    // "1/3 ítems".
    static QString itemsText(const WorkOrder& order);
    // "Vence 12 mar": the due date as "d MMM" in Spanish.
    static QString dueText(const QDateTime& due);

signals:
    void changed();

private:
    void _onState();

    WorkOrderScreensPtr _screens;
    QString _phase = QStringLiteral("loading");
    QString _error;
    KeyedListModel* _orders;
};

}  // namespace vxgo
