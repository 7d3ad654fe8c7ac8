/*
 * Shows the site bloc's state as a list of rows plus a body kind and error text, and opens the
 * check-in page for the chosen site. Data flows one way: refresh and retry only add events to the
 * bloc, and _update rebuilds the view when its state changes.
 */
#include "features/attendance/presentation/ui/site_list_view_model.h"

#include "core/models/notify.h"
#include "core/navigation/page_navigator.h"
#include "features/attendance/presentation/site_bloc.h"
#include "features/attendance/presentation/ui/check_in_view_model.h"

namespace vxgo {

// Requests no load itself; the direct _update shows whatever the bloc already holds.
SiteListViewModel::SiteListViewModel(AttendanceScreensPtr screens, QObject* parent)
    : QObject(parent),
      _screens(std::move(screens)),
      _sites(new KeyedListModel({"key", "name", "address", "iconName"}, "key", this)) {
    if (_screens->siteBloc)
        connect(_screens->siteBloc.get(), &BlocBase::stateChanged, this, &SiteListViewModel::_update);
    _update();
}

void SiteListViewModel::refresh() {
    if (_screens->siteBloc) _screens->siteBloc->add(SiteRefreshRequested{});
}

void SiteListViewModel::retry() {
    if (_screens->siteBloc) _screens->siteBloc->add(SiteLoadRequested{});
}

// The index is looked up in the bloc's loaded sites, not in the rows. While a load runs the old
// rows remain but the state is not SiteLoaded, so this does nothing. The new page receives its own
// copy of the site and is unaffected by later reloads.
void SiteListViewModel::open(int index) {
    if (!_screens->siteBloc || !_screens->navigator) return;
    const auto* loaded = std::get_if<SiteLoaded>(&_screens->siteBloc->state());
    if (!loaded || index < 0 || index >= loaded->sites.size()) return;
    _screens->navigator->push(new CheckInViewModel(_screens, loaded->sites.at(index)));
}

void SiteListViewModel::back() {
    if (_screens->navigator) _screens->navigator->pop();
}

void SiteListViewModel::_update() {
    QString errorMessage;
    Body body = Body::Empty;
    const SiteState state = _screens->siteBloc ? _screens->siteBloc->state() : SiteState{SiteInitial{}};
    _sites->setLoading(std::holds_alternative<SiteLoading>(state));
    // This branch leaves the rows alone, which is what keeps the earlier sites during a reload.
    if (std::holds_alternative<SiteLoading>(state)) {
        body = Body::Loading;
    } else if (auto* error = std::get_if<SiteError>(&state)) {
        body = Body::Error;
        errorMessage = error->message;
        _sites->setRows({});
    } else if (auto* loaded = std::get_if<SiteLoaded>(&state)) {
        QList<QVariantMap> rows;
        for (const auto& site : loaded->sites) {
            QVariantMap row;
            row[QStringLiteral("key")] = site.id;
            row[QStringLiteral("name")] = site.name;
            row[QStringLiteral("address")] = site.address.value_or(QString());
            row[QStringLiteral("iconName")] = site.geofence.isNone() ? QStringLiteral("business")
                                                                 : QStringLiteral("location_on");
            rows.append(row);
        }
        _sites->setRows(std::move(rows));
        // Read after setRows, so Empty or List is decided by what the model now holds.
        body = _sites->count() == 0 ? Body::Empty : Body::List;
    } else {
        // Before any load the list is cleared and the body stays Empty, the same as for a load
        // that found no sites.
        _sites->setRows({});
    }
    assignAndNotify(this, &SiteListViewModel::errorMessageChanged, _errorMessage, errorMessage);
    assignAndNotify(this, &SiteListViewModel::bodyChanged, _body, body);
}

}  // namespace vxgo
