#include "features/attendance/presentation/ui/site_list_view_model.h"

#include "core/navigation/page_navigator.h"
#include "features/attendance/presentation/site_bloc.h"
#include "features/attendance/presentation/ui/check_in_view_model.h"

namespace vxgo {

SiteListViewModel::SiteListViewModel(AttendanceScreensPtr screens, QObject* parent)
    : QObject(parent), _screens(std::move(screens)) {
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

void SiteListViewModel::open(int index) {
    if (!_screens->siteBloc || !_screens->navigator) return;
    const auto* loaded = std::get_if<SiteLoaded>(&_screens->siteBloc->state());
    if (!loaded || index < 0 || index >= loaded->sites.size()) return;
    _screens->navigator->push(QStringLiteral("CheckInPage"),
                              new CheckInViewModel(_screens, loaded->sites.at(index)));
}

void SiteListViewModel::back() {
    if (_screens->navigator) _screens->navigator->pop();
}

void SiteListViewModel::_update() {
    _sites.clear();
    _errorMessage.clear();
    const SiteState state = _screens->siteBloc ? _screens->siteBloc->state() : SiteState{SiteInitial{}};
    if (std::holds_alternative<SiteLoading>(state)) {
        _body = QStringLiteral("loading");
    } else if (auto* error = std::get_if<SiteError>(&state)) {
        _body = QStringLiteral("error");
        _errorMessage = error->message;
    } else if (auto* loaded = std::get_if<SiteLoaded>(&state)) {
        for (const auto& site : loaded->sites) {
            QVariantMap row;
            row[QStringLiteral("name")] = site.name;
            row[QStringLiteral("address")] = site.address.value_or(QString());
            row[QStringLiteral("icon")] = site.geofence.isNone() ? QStringLiteral("business")
                                                                 : QStringLiteral("location_on");
            _sites.append(row);
        }
        _body = _sites.isEmpty() ? QStringLiteral("empty") : QStringLiteral("list");
    } else {
        _body = QStringLiteral("empty");
    }
    emit changed();
}

}  // namespace vxgo
