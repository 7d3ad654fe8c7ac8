/*
 * Turns the states of the shared machine into the properties of one order's page, and the page's
 * actions into events for that machine. Starting, installing, reporting and completing change
 * nothing here: the outcome comes back through stateChanged into _onState, which looks the order
 * up again, sets the phase and the item rows, and signals the properties whose values differ. Most
 * getters are computed from _order, so they turn empty or false whenever no order is held.
 */
#include "work_order_detail_view_model.h"

#include "core/navigation/page_navigator.h"
#include "core/network/message_area.h"
#include "features/work_orders/presentation/work_orders_bloc.h"
#include "work_order_status_style.h"

namespace vxgo {

WorkOrderDetailViewModel::WorkOrderDetailViewModel(WorkOrderScreensPtr screens, QString orderId, QObject* parent)
    : QObject(parent),
      _screens(std::move(screens)),
      _orderId(std::move(orderId)),
      _items(new KeyedListModel({"itemId", "description", "subtitle", "installed", "canInstall"}, "itemId", this)) {
    connect(_screens->bloc.get(), &BlocBase::stateChanged, this, &WorkOrderDetailViewModel::_onState);
    // The machine may already hold a loaded list when the page opens, and no signal would announce
    // it, so the current state is read once by hand.
    _onState();
}

QVariantMap WorkOrderDetailViewModel::style() const {
    return _order ? workOrderStatusStyleMap(_order->status) : QVariantMap();
}

QString WorkOrderDetailViewModel::installedText() const {
    if (!_order) return {};
    return QStringLiteral("%1/%2 ítems instalados").arg(_order->installedCount()).arg(_order->items.size());
}

void WorkOrderDetailViewModel::start() {
    // Does nothing unless the order is held and pending, so a call made during a reload is dropped
    // without a message.
    if (showStart()) _screens->bloc->add(WorkOrdersStartRequested{_orderId});
}

void WorkOrderDetailViewModel::install(const QString& itemId, const QString& notes) {
    const QString trimmed = notes.trimmed();
    // No notes are sent as an absent value, not as an empty text: "  ok " is sent as "ok", "   "
    // as nullopt.
    std::optional<QString> sent;
    if (!trimmed.isEmpty()) sent = trimmed;
    _screens->bloc->add(WorkOrdersItemCompleted{itemId, sent});
}

QString WorkOrderDetailViewModel::reportBlockage(const QString& reason) {
    const QString trimmed = reason.trimmed();
    if (trimmed.isEmpty()) return QStringLiteral("El motivo es obligatorio");
    // The empty result below means only that the event was handed over; if the change fails, that
    // arrives later as WorkOrdersError through _onState.
    _screens->bloc->add(WorkOrdersBlockageReported{_orderId, trimmed});
    return {};
}

void WorkOrderDetailViewModel::complete() {
    if (canComplete()) _screens->bloc->add(WorkOrdersOrderCompleted{_orderId});
}

void WorkOrderDetailViewModel::back() {
    if (_screens->navigator) _screens->navigator->pop();
}

QString WorkOrderDetailViewModel::itemSubtitle(const WorkOrderItem& item) {
    QString text = QStringLiteral("Cantidad: ") + QString::number(item.quantity);
    if (item.notes && !item.notes->isEmpty()) text += QStringLiteral(" · ") + *item.notes;
    return text;
}

void WorkOrderDetailViewModel::_onState() {
    const auto& state = _screens->bloc->state();
    // What each property shows now, to tell which ones the state changes.
    const Phase phaseBefore = _phase;
    // These getters read _order, so they must run before the reset below; taken later, they would
    // miss the old values and changes would go unsignalled.
    const QString titleBefore = title();
    const QVariantMap styleBefore = style();
    const QString installedBefore = installedText();
    const QString notesBefore = notes();
    const bool startBefore = showStart(), blockBefore = showBlock(), completeBefore = canComplete(),
               hintBefore = showHint();
    // Dropped for every state, so the title empties and the actions switch off while a reload
    // runs. A successful change passes through Loading and back to Found, and a non-empty title is
    // then signalled twice.
    _order.reset();
    if (const auto* loaded = std::get_if<WorkOrdersLoaded>(&state)) {
        for (const auto& order : loaded->orders)
            if (order.id == _orderId) {
                _order = order;
                break;
            }
        _phase = _order ? Phase::Found : Phase::Missing;
        QList<QVariantMap> rows;
        if (_order) {
            // Items can be installed only while the order is in progress: with one of two items
            // installed, only the other gets canInstall, and in a pending order neither does.
            const bool installing = _order->status == WorkOrderStatus::inProgress;
            for (const auto& item : _order->items) {
                const bool installed = item.status == ItemStatus::installed;
                rows.append(QVariantMap{{QStringLiteral("itemId"), item.id},
                                        {QStringLiteral("description"), item.description},
                                        {QStringLiteral("subtitle"), itemSubtitle(item)},
                                        {QStringLiteral("installed"), installed},
                                        {QStringLiteral("canInstall"), installing && !installed}});
            }
        }
        // When the order is missing, rows is empty here and clears the items of the previous load.
        _items->setRows(std::move(rows));
    } else {
        // Every other state, the error included, shows the progress
        // indicator; each error is told in the red snack bar (the machine
        // announces an error only when it differs from the state before).
        // The items of the last load stay (hidden) meanwhile.
        _phase = Phase::Loading;
        if (const auto* error = std::get_if<WorkOrdersError>(&state))
            if (_screens->messages) _screens->messages->show(errorToast(error->message));
    }
    _items->setLoading(_phase == Phase::Loading);
    // These signals wait until _order, _phase and the rows are all updated, so a handler that
    // reads another property sees the same state.
    if (_phase != phaseBefore) emit phaseChanged();
    if (title() != titleBefore) emit titleChanged();
    if (style() != styleBefore) emit styleChanged();
    if (installedText() != installedBefore) emit installedTextChanged();
    if (notes() != notesBefore) emit notesChanged();
    if (showStart() != startBefore) emit showStartChanged();
    if (showBlock() != blockBefore) emit showBlockChanged();
    if (canComplete() != completeBefore) emit canCompleteChanged();
    if (showHint() != hintBefore) emit showHintChanged();
}

}  // namespace vxgo
