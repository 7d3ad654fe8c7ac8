/*
 * Opens the work-order list and keeps its page in step with the shared machine. Loads are only
 * requested here; each state the machine announces reaches _onState, which sets the phase, the
 * error text and the rows together. Opening an order pushes a detail page that listens to the same
 * machine.
 */
#include "work_order_list_view_model.h"

#include "core/navigation/page_navigator.h"
#include "features/work_orders/presentation/work_orders_bloc.h"
#include "work_order_detail_view_model.h"
#include "work_order_status_style.h"

#include <QLocale>

namespace vxgo {

void openWorkOrders(const WorkOrderScreensPtr& screens) {
    // Asked for before the page exists: its constructor then reads whatever state the machine has
    // reached by that time.
    screens->bloc->add(WorkOrdersLoadRequested{});
    if (screens->navigator)
        screens->navigator->push(new WorkOrderListViewModel(screens));
}

WorkOrderListViewModel::WorkOrderListViewModel(WorkOrderScreensPtr screens, QObject* parent)
    : QObject(parent),
      _screens(std::move(screens)),
      _orders(new KeyedListModel({"orderId", "title", "style", "itemsText", "dueText"}, "orderId", this)) {
    connect(_screens->bloc.get(), &BlocBase::stateChanged, this, &WorkOrderListViewModel::_onState);
    _onState();
}

void WorkOrderListViewModel::reload() { _screens->bloc->add(WorkOrdersLoadRequested{}); }

// The detail page shares these screens, so it can find the order in the list already loaded
// without asking for a new load.
void WorkOrderListViewModel::open(const QString& orderId) {
    if (_screens->navigator)
        _screens->navigator->push(new WorkOrderDetailViewModel(_screens, orderId));
}

void WorkOrderListViewModel::back() {
    if (_screens->navigator) _screens->navigator->pop();
}

QString WorkOrderListViewModel::itemsText(const WorkOrder& order) {
    return QStringLiteral("%1/%2 ítems").arg(order.installedCount()).arg(order.items.size());
}

QString WorkOrderListViewModel::dueText(const QDateTime& due) {
    // Built on the first call and reused. The date is taken in the time zone that due itself
    // carries: 23:30 UTC on 12 March stays "12 mar" even where the local day is already the 13th.
    static const QLocale spanish(QLocale::Spanish);
    return QStringLiteral("Vence ") + spanish.toString(due.date(), QStringLiteral("d MMM"));
}

void WorkOrderListViewModel::_onState() {
    const auto& state = _screens->bloc->state();
    const Phase before = _phase;
    const QString beforeError = _error;
    // Depends on both the phase and the row count, so it is read before either changes: going from
    // Loaded with no rows to Loading turns it false though the count stays 0.
    const bool wasEmpty = empty();
    _error.clear();
    if (const auto* loaded = std::get_if<WorkOrdersLoaded>(&state)) {
        _phase = Phase::Loaded;
        QList<QVariantMap> rows;
        for (const auto& order : loaded->orders)
            rows.append(QVariantMap{{QStringLiteral("orderId"), order.id},
                                    {QStringLiteral("title"), order.title},
                                    {QStringLiteral("style"), workOrderStatusStyleMap(order.status)},
                                    {QStringLiteral("itemsText"), itemsText(order)},
                                    {QStringLiteral("dueText"), dueText(order.dueDate)}});
        _orders->setRows(std::move(rows));
    } else if (const auto* error = std::get_if<WorkOrdersError>(&state)) {
        _phase = Phase::Error;
        _error = error->message;
        // An error clears the rows, whereas the loading branch leaves those of the last load in
        // place.
        _orders->setRows({});
    } else {
        _phase = Phase::Loading;
    }
    _orders->setLoading(_phase == Phase::Loading);
    if (_phase != before) emit phaseChanged();
    if (_error != beforeError) emit errorMessageChanged();
    if (empty() != wasEmpty) emit emptyChanged();
}

}  // namespace vxgo
