/*
 * Runs the choice of a site and a check-in point, then the location check that leads to the host
 * page. User actions and bloc states change the private fields between a snapshot from _shown()
 * and a call to _announce(), which signals the differences to the page. Choosing a site empties
 * the points and requests that site's own; choosing a point enables activation, whose outcome
 * returns in _onChecked(). Both list handlers look the earlier choice up again by id, because an
 * old index means nothing in a new list.
 */
#include "qr_host_setup_view_model.h"

#include "core/async/connect_task.h"
#include "core/location/location_service.h"
#include "core/navigation/page_navigator.h"
#include "core/network/message_area.h"
#include "features/attendance/presentation/site_bloc.h"
#include "features/attendance/qr_host/presentation/qr_host_bloc.h"
#include "qr_host_view_model.h"

namespace vxgo {

namespace {

// The location check, with whatever else the device throws turned into a
// refusal too, so the page always leaves its validating mode.
QCoro::Task<QrHostProximity> checkProximity(std::shared_ptr<const LocationService> location, CheckInPoint point) {
    // Both parameters are taken by value, so the coroutine's frame owns them while it is
    // suspended. The outcome is filled inside the try block and returned once at the end, so a
    // failed check reaches the caller the same way as a finished one.
    QrHostProximity outcome;
    try {
        auto checking = checkQrHostProximity(std::move(location), std::move(point));
        outcome = co_await checking;
    } catch (const std::exception& e) {
        // The exception's text becomes the refusal's message, which _onChecked() shows as a toast.
        // The branch below has no text to give, so its refusal ends without one.
        outcome = QrHostProximity{false, QString::fromUtf8(e.what())};
    } catch (...) {
        outcome = QrHostProximity{false, QString()};
    }
    co_return outcome;
}

}  // namespace

QrHostSetupViewModel::QrHostSetupViewModel(AttendanceScreensPtr screens, QObject* parent)
    : QObject(parent),
      _screens(std::move(screens)),
      _sitesModel(new KeyedListModel({"siteId", "name"}, "siteId", this)),
      _pointsModel(new KeyedListModel({"pointId", "name"}, "pointId", this)) {
    // Connected before the load is requested, so that a state change it causes is not missed. The
    // direct call at the end takes in the state the bloc holds by then.
    connect(_screens->siteBloc.get(), &BlocBase::stateChanged, this, &QrHostSetupViewModel::_onSites);
    connect(_screens->checkInPointBloc.get(), &BlocBase::stateChanged, this, &QrHostSetupViewModel::_onPoints);
    _screens->siteBloc->add(SiteLoadRequested{});
    _onSites();
}

QStringList QrHostSetupViewModel::siteNames() const {
    QStringList names;
    for (const auto& site : _sites) names << site.name;
    return names;
}

QStringList QrHostSetupViewModel::pointNames() const {
    QStringList names;
    for (const auto& point : _points) names << point.name;
    return names;
}

QrHostSetupViewModel::Shown QrHostSetupViewModel::_shown() const {
    // The values are matched to the fields of Shown by position, so a new field must go to the
    // same place in both lists.
    return Shown{_sitesPhase,  _sitesError,   siteNames(), _siteIndex,  pointsShown(), _pointsPhase, _pointsError,
                 pointNames(), pointsEmpty(), _pointIndex, _validating, canActivate(), activateText()};
}

// The lists go before the indexes: a drop-down given new names picks its
// first one itself, so its index is announced again after them.
void QrHostSetupViewModel::_announce(const Shown& before) {
    // The fields already hold their new values here, so the caller must take its snapshot before
    // touching them; otherwise both sides are equal and no property signal goes out.
    const Shown now = _shown();
    if (now.sitesPhase != before.sitesPhase) emit sitesPhaseChanged();
    if (now.sitesError != before.sitesError) emit sitesErrorChanged();
    QList<QVariantMap> sites;
    for (const auto& site : _sites)
        sites.append({{QStringLiteral("siteId"), site.id}, {QStringLiteral("name"), site.name}});
    _sitesModel->setRows(std::move(sites));
    _sitesModel->setLoading(_sitesPhase == Phase::Loading);
    // New names signal the index even when its number stays: if site 0 is chosen and the new list
    // still has it first, the drop-down is told 0 again.
    if (now.siteIndex != before.siteIndex || now.siteNames != before.siteNames) emit siteIndexChanged();
    if (now.pointsShown != before.pointsShown) emit pointsShownChanged();
    if (now.pointsPhase != before.pointsPhase) emit pointsPhaseChanged();
    if (now.pointsError != before.pointsError) emit pointsErrorChanged();
    QList<QVariantMap> points;
    for (const auto& point : _points)
        points.append({{QStringLiteral("pointId"), point.id}, {QStringLiteral("name"), point.name}});
    _pointsModel->setRows(std::move(points));
    _pointsModel->setLoading(_pointsPhase == Phase::Loading);
    if (now.pointsEmpty != before.pointsEmpty) emit pointsEmptyChanged();
    if (now.pointIndex != before.pointIndex || now.pointNames != before.pointNames) emit pointIndexChanged();
    if (now.validating != before.validating) emit validatingChanged();
    if (now.canActivate != before.canActivate) emit canActivateChanged();
    if (now.activateText != before.activateText) emit activateTextChanged();
}

void QrHostSetupViewModel::chooseSite(int index) {
    if (index < 0 || index >= _sites.size()) return;
    const Shown before = _shown();
    _siteIndex = index;
    // A point belongs to one site, so its choice goes with the old list. With point 1 chosen and
    // no check running, canActivate turns from true to false here.
    _pointIndex = -1;
    _points.clear();
    _pointsPhase = Phase::Loading;
    _pointsError.clear();
    _announce(before);
    _screens->checkInPointBloc->add(CheckInPointLoadRequested{_sites.at(index).id});
    _onPoints();
}

void QrHostSetupViewModel::choosePoint(int index) {
    if (index < 0 || index >= _points.size()) return;
    const Shown before = _shown();
    _pointIndex = index;
    _announce(before);
}

void QrHostSetupViewModel::activate() {
    // canActivate() ensures a valid point index and that no check is running, so a second press
    // during a check does nothing. Without a location service the press is ignored too.
    if (!canActivate() || !_screens->location) return;
    // Copied, because another point may be chosen or the list replaced while the check runs; the
    // host page must get the point that was checked.
    _checking = _points.at(_pointIndex);
    _setValidating(true);
    connectTask(checkProximity(_screens->location, _checking), this, &QrHostSetupViewModel::_onChecked);
}

void QrHostSetupViewModel::back() {
    if (_screens->navigator) _screens->navigator->pop();
}

void QrHostSetupViewModel::_onChecked(QrHostProximity outcome) {
    // Cleared before the outcome is looked at, so the button works again both after a refusal and
    // when the user comes back from the host page.
    _setValidating(false);
    if (!outcome.accepted) {
        if (_screens->messages && !outcome.message.isEmpty()) _screens->messages->show(errorToast(outcome.message));
        return;
    }
    // The session is requested before the page is built, as the page's constructor reads the host
    // bloc's state right away.
    _screens->qrHostBloc->add(QrHostActivateRequested{_checking.id});
    if (_screens->navigator)
        _screens->navigator->push(new QrHostViewModel(_screens, _checking));
}

void QrHostSetupViewModel::_setValidating(bool validating) {
    const Shown before = _shown();
    // This one flag moves three properties, validating, canActivate and activateText, so it is
    // changed between two snapshots like the lists.
    _validating = validating;
    _announce(before);
}

void QrHostSetupViewModel::_onSites() {
    const auto& state = _screens->siteBloc->state();
    const Shown before = _shown();
    _sitesError.clear();
    QList<Site> sites;
    if (const auto* loaded = std::get_if<SiteLoaded>(&state)) {
        _sitesPhase = Phase::Loaded;
        sites = loaded->sites;
    } else if (const auto* error = std::get_if<SiteError>(&state)) {
        _sitesPhase = Phase::Error;
        _sitesError = error->message;
    } else {
        _sitesPhase = Phase::Loading;
    }
    // Keep the chosen site when it is still listed after a refresh.
    const QString chosen = _siteIndex >= 0 ? _sites.at(_siteIndex).id : QString();
    _sites = sites;
    int index = -1;
    for (int i = 0; i < _sites.size(); ++i)
        if (!chosen.isEmpty() && _sites.at(i).id == chosen) index = i;
    // With site B chosen at 1 in A, B, a new list B, C gives index 0 and the points stay. A list
    // A, C gives -1, so the points of the vanished site are dropped with it.
    const bool lost = _siteIndex >= 0 && index < 0;
    _siteIndex = index;
    if (lost) {
        _pointIndex = -1;
        _points.clear();
    }
    _announce(before);
}

void QrHostSetupViewModel::_onPoints() {
    // Without a chosen site the points are not shown, so a points state arriving then is ignored.
    if (_siteIndex < 0) return;
    const auto& state = _screens->checkInPointBloc->state();
    const Shown before = _shown();
    _pointsError.clear();
    QList<CheckInPoint> points;
    if (const auto* loaded = std::get_if<CheckInPointLoaded>(&state)) {
        _pointsPhase = Phase::Loaded;
        points = loaded->points;
    } else if (const auto* error = std::get_if<CheckInPointError>(&state)) {
        _pointsPhase = Phase::Error;
        _pointsError = error->message;
    } else {
        _pointsPhase = Phase::Loading;
    }
    // The id is taken while the old index still fits the old list. The index then restarts at -1
    // and stays there if the id is no longer listed, which switches canActivate off.
    const QString chosen = _pointIndex >= 0 ? _points.at(_pointIndex).id : QString();
    _points = points;
    _pointIndex = -1;
    for (int i = 0; i < _points.size(); ++i)
        if (!chosen.isEmpty() && _points.at(i).id == chosen) _pointIndex = i;
    _announce(before);
}

}  // namespace vxgo
