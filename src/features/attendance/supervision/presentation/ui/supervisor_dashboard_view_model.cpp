/*
 * Turns the states of the shared supervisor state machine into what the dashboard page shows: a
 * phase, an error text and one row per site holding a model of its tiles. Loading and closing go
 * the other way, as events whose outcome comes back through _onState; other actions use the
 * navigator or the callbacks in _screens. _onState brings the site rows and their tile models up
 * to date together and emits its own signals last.
 */
#include "supervisor_dashboard_view_model.h"

#include "core/navigation/page_navigator.h"
#include "core/network/message_area.h"
#include "core/platform/clock.h"
#include "features/attendance/qr_host/presentation/ui/qr_host_setup_view_model.h"
#include "features/attendance/supervision/presentation/supervisor_dashboard_bloc.h"
#include "features/attendance/team/presentation/ui/team_view_model.h"

#include <utility>

namespace vxgo {

namespace {
// A missing callback counts as permission denied.
bool holds(const AttendanceScreens& screens, const char* permission) {
    return screens.can && screens.can(QString::fromLatin1(permission));
}
}  // namespace

SupervisorDashboardViewModel::SupervisorDashboardViewModel(AttendanceScreensPtr screens, QObject* parent)
    : QObject(parent),
      _screens(std::move(screens)),
      _groups(new KeyedListModel({"siteName", "badge", "tiles"}, "siteName", this)) {
    // Connected before the load is asked for, so that no state is missed; the call to _onState
    // below takes over a state reached before this page opened.
    connect(_screens->supervisorBloc.get(), &BlocBase::stateChanged, this, &SupervisorDashboardViewModel::_onState);
    // The session asks for the first load; should nothing have asked yet,
    // the page would otherwise wait forever.
    if (std::holds_alternative<SupervisorInitial>(_screens->supervisorBloc->state()))
        _screens->supervisorBloc->add(SupervisorLoadRequested{});
    _onState();
}

bool SupervisorDashboardViewModel::showTeam() const { return _screens->canManageTeam && _screens->canManageTeam(); }

bool SupervisorDashboardViewModel::showQrHost() const {
    return holds(*_screens, "attendance.check_in_point.qr_host");
}

bool SupervisorDashboardViewModel::canClose() const { return holds(*_screens, "attendance.close"); }

void SupervisorDashboardViewModel::reload() { _screens->supervisorBloc->add(SupervisorLoadRequested{}); }

void SupervisorDashboardViewModel::openTeam() {
    // The vxgo:: is needed, as this method's own name hides the free function.
    if (showTeam()) vxgo::openTeam(_screens);
}

void SupervisorDashboardViewModel::openQrHost() {
    if (!showQrHost() || !_screens->navigator) return;
    _screens->navigator->push(new QrHostSetupViewModel(_screens));
}

void SupervisorDashboardViewModel::signOut() {
    if (_screens->signOut) _screens->signOut();
}

void SupervisorDashboardViewModel::back() {
    if (_screens->navigator) _screens->navigator->pop();
}

QString SupervisorDashboardViewModel::confirmText(const QString& userName) const {
    return QStringLiteral("¿Cerrar el check-in de ") + userName + QStringLiteral("?");
}

bool SupervisorDashboardViewModel::confirmClose(const QString& recordId) {
    // The phase counts because the tiles of the last load stay in _tiles during the next one:
    // without this test, a hidden, outdated tile could still be closed.
    if (!canClose() || _phase != Phase::Loaded) return false;
    bool onScreen = false;
    for (const auto* tiles : std::as_const(_tiles))
        for (const auto& tile : tiles->rows())
            if (tile.value(QStringLiteral("recordId")).toString() == recordId) onScreen = true;
    if (!onScreen) return false;
    _screens->supervisorBloc->add(SupervisorCloseRequested{recordId});
    // True means only that the close was asked for; a failure arrives later as an error state.
    return true;
}

QString SupervisorDashboardViewModel::badgeText(qsizetype count) {
    return QString::number(count) + QStringLiteral(" activos");
}

QString SupervisorDashboardViewModel::recordSubtitle(const QString& checkInPointName, const QDateTime& checkInAt,
                                                     const QDateTime& now) {
    // A check-in 7980 seconds old at the main entrance reads "Entrada principal · hace 2h 13m".
    return checkInPointName + QStringLiteral(" · hace ") + elapsedText(checkInAt, now);
}

QVariantList SupervisorDashboardViewModel::groups() const {
    QVariantList list;
    for (auto group : _groups->rows()) {
        // The model's rows hold a pointer to the tile model; this copy of the row gets the tiles'
        // values in its place.
        const auto* tiles = _tiles.value(group.value(QStringLiteral("siteName")).toString());
        group.insert(QStringLiteral("tiles"), tiles ? tiles->toVariantList() : QVariantList());
        list.append(group);
    }
    return list;
}

void SupervisorDashboardViewModel::_showGroups(const ActiveAttendanceBySite& bySite, const QDateTime& now) {
    QList<QVariantMap> groups;
    QHash<QString, KeyedListModel*> kept;
    for (const auto& group : bySite.groups()) {
        // Taking the model out leaves in _tiles just the sites that are gone. With A and B before
        // and B and C now, B keeps its model, C gets a new one and A stays behind for deletion.
        // This relies on each site name occurring once, which the grouping ensures.
        KeyedListModel* tiles = _tiles.take(group.siteName);
        if (!tiles) tiles = new KeyedListModel({"recordId", "userName", "subtitle"}, "recordId", this);
        QList<QVariantMap> rows;
        for (const auto& record : group.records)
            rows.append(QVariantMap{{QStringLiteral("recordId"), record.id},
                                    {QStringLiteral("userName"), record.userName},
                                    {QStringLiteral("subtitle"),
                                     recordSubtitle(record.checkInPointName, record.checkInAt, now)}});
        tiles->setRows(std::move(rows));
        kept.insert(group.siteName, tiles);
        groups.append(QVariantMap{{QStringLiteral("siteName"), group.siteName},
                                  {QStringLiteral("badge"), badgeText(group.records.size())},
                                  {QStringLiteral("tiles"), QVariant::fromValue<QObject*>(tiles)}});
    }
    // The sites no longer listed: their rows go first, then their tile
    // models, once the views have let go of them.
    const auto gone = std::exchange(_tiles, kept);
    _groups->setRows(std::move(groups));
    for (auto* tiles : gone) tiles->deleteLater();
}

void SupervisorDashboardViewModel::_onState() {
    const auto& state = _screens->supervisorBloc->state();
    // The old values are kept to tell below which signals are due; as _error is cleared first,
    // leaving an error state announces the empty text too.
    const Phase before = _phase;
    const QString beforeError = _error;
    const bool wasEmpty = empty();
    _error.clear();
    if (const auto* loaded = std::get_if<SupervisorLoaded>(&state)) {
        _phase = Phase::Loaded;
        // The elapsed time is the one at the moment the list arrived; it is
        // not refreshed while the page stays open.
        const QDateTime now = _screens->clock ? _screens->clock->now() : QDateTime::currentDateTime();
        _showGroups(loaded->bySite, now);
    } else if (const auto* error = std::get_if<SupervisorError>(&state)) {
        _phase = Phase::Error;
        _error = error->message;
        // With no groups the time is not used, and the tile models of the last list are all
        // released.
        _showGroups({}, {});
        // Announced each time the dashboard falls into an error.
        if ((before != _phase || beforeError != _error) && _screens->messages)
            _screens->messages->show(errorToast(_error));
    } else {
        // The list of the last load stays (hidden) while the next one runs.
        _phase = Phase::Loading;
    }
    _groups->setLoading(_phase == Phase::Loading);
    // Emitted after phase, error and lists are set, so that a slot reading them sees the new
    // state.
    if (_phase != before) emit phaseChanged();
    if (_error != beforeError) emit errorMessageChanged();
    if (empty() != wasEmpty) emit emptyChanged();
}

}  // namespace vxgo
