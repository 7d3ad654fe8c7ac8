#pragma once

#include "core/models/keyed_list_model.h"
#include "features/work_orders/presentation/ui/work_order_screens.h"
#include "features/work_orders/domain/work_order.h"

#include <QObject>
#include <QQmlEngine>
#include <QVariantList>
#include <QVariantMap>

namespace vxgo {

// One order: its items and the actions its status allows. The order is
// looked up again in every loaded list, so the page always shows it as last
// loaded.
class WorkOrderDetailViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the application")
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QString missingText READ missingText CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QVariantMap style READ style NOTIFY styleChanged)
    Q_PROPERTY(QString installedText READ installedText NOTIFY installedTextChanged)
    Q_PROPERTY(QString notes READ notes NOTIFY notesChanged)
    Q_PROPERTY(bool showStart READ showStart NOTIFY showStartChanged)
    Q_PROPERTY(bool showBlock READ showBlock NOTIFY showBlockChanged)
    Q_PROPERTY(bool canComplete READ canComplete NOTIFY canCompleteChanged)
    Q_PROPERTY(bool showHint READ showHint NOTIFY showHintChanged)
    Q_PROPERTY(QString hintText READ hintText CONSTANT)
    // Rows {itemId, description, subtitle, installed, canInstall}, each
    // known by its id; kept while the order is reloaded.
    Q_PROPERTY(vxgo::KeyedListModel* items READ itemsModel CONSTANT)

public:
    // Missing: the loaded list no longer holds the order.
    enum class Phase { Loading, Found, Missing };
    Q_ENUM(Phase)

    WorkOrderDetailViewModel(WorkOrderScreensPtr screens, QString orderId, QObject* parent = nullptr);

    Phase phase() const { return _phase; }
    QString missingText() const { return QStringLiteral("Orden no encontrada"); }
    QString title() const { return _order ? _order->title : QString(); }
    QVariantMap style() const;
    QString installedText() const;
    // Empty when the order has none.
    QString notes() const { return _order && _order->notes ? *_order->notes : QString(); }
    bool showStart() const { return _order && _order->status == WorkOrderStatus::pending; }
    bool showBlock() const { return _order && _order->status != WorkOrderStatus::completed; }
    bool canComplete() const {
        return _order && _order->status == WorkOrderStatus::inProgress && _order->allItemsInstalled();
    }
    bool showHint() const {
        return _order && _order->status == WorkOrderStatus::inProgress && !_order->allItemsInstalled();
    }
    QString hintText() const { return QStringLiteral("Instala todos los ítems para poder completar la orden."); }
    KeyedListModel* itemsModel() const { return _items; }
    QVariantList items() const { return _items->toVariantList(); }

    Q_INVOKABLE void start();
    // "Instalar" of the install dialog with the field's text: trimmed, and
    // an empty text installs without notes.
    Q_INVOKABLE void install(const QString& itemId, const QString& notes);
    // "Reportar" of the blockage dialog: the error text to show under the
    // field (the dialog stays open), or an empty text once it was sent.
    Q_INVOKABLE QString reportBlockage(const QString& reason);
    Q_INVOKABLE void complete();
    Q_INVOKABLE void back();

    // "Cantidad: 2 · notas".
    static QString itemSubtitle(const WorkOrderItem& item);

signals:
    void phaseChanged();
    void titleChanged();
    void styleChanged();
    void installedTextChanged();
    void notesChanged();
    void showStartChanged();
    void showBlockChanged();
    void canCompleteChanged();
    void showHintChanged();

private:
    void _onState();

    WorkOrderScreensPtr _screens;
    QString _orderId;
    Phase _phase = Phase::Loading;
    std::optional<WorkOrder> _order;
    KeyedListModel* _items;
};

}  // namespace vxgo
