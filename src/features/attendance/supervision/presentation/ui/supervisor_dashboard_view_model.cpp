#include "supervisor_dashboard_view_model.h"

#include "core/navigation/page_navigator.h"
#include "core/network/message_area.h"
#include "core/platform/clock.h"
#include "features/attendance/qr_host/presentation/ui/qr_host_setup_view_model.h"
#include "features/attendance/supervision/presentation/supervisor_dashboard_bloc.h"
#include "features/attendance/team/presentation/ui/team_view_model.h"

namespace vxgo {

namespace {
bool holds(const AttendanceScreens& screens, const char* permission) {
    return screens.can && screens.can(QString::fromLatin1(permission));
}
}  // namespace

SupervisorDashboardViewModel::SupervisorDashboardViewModel(AttendanceScreensPtr screens, QObject* parent)
    : QObject(parent), _screens(std::move(screens)) {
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
    if (!canClose() || _phase != QLatin1String("loaded")) return false;
    bool onScreen = false;
    for (const auto& group : _groups)
        for (const auto& record : group.toMap().value(QStringLiteral("records")).toList())
            if (record.toMap().value(QStringLiteral("id")).toString() == recordId) onScreen = true;
    if (!onScreen) return false;
    _screens->supervisorBloc->add(SupervisorCloseRequested{recordId});
    return true;
}

QString SupervisorDashboardViewModel::badgeText(qsizetype count) {
    return QString::number(count) + QStringLiteral(" activos");
}

QString SupervisorDashboardViewModel::recordSubtitle(const QString& checkInPointName, const QDateTime& checkInAt,
                                                     const QDateTime& now) {
    return checkInPointName + QStringLiteral(" · hace ") + elapsedText(checkInAt, now);
}

void SupervisorDashboardViewModel::_onState() {
    const auto& state = _screens->supervisorBloc->state();
    const QString before = _phase;
    const QString beforeError = _error;
    _error.clear();
    _groups.clear();
    if (const auto* loaded = std::get_if<SupervisorLoaded>(&state)) {
        _phase = QStringLiteral("loaded");
        // The elapsed time is the one at the moment the list arrived; it is
        // not refreshed while the page stays open.
        const QDateTime now = _screens->clock ? _screens->clock->now() : QDateTime::currentDateTime();
        for (const auto& group : loaded->bySite.groups()) {
            QVariantList records;
            for (const auto& record : group.records)
                records.append(QVariantMap{{QStringLiteral("id"), record.id},
                                           {QStringLiteral("userName"), record.userName},
                                           {QStringLiteral("subtitle"),
                                            recordSubtitle(record.checkInPointName, record.checkInAt, now)}});
            _groups.append(QVariantMap{{QStringLiteral("siteName"), group.siteName},
                                       {QStringLiteral("badge"), badgeText(group.records.size())},
                                       {QStringLiteral("records"), records}});
        }
    } else if (const auto* error = std::get_if<SupervisorError>(&state)) {
        _phase = QStringLiteral("error");
        _error = error->message;
        // Announced each time the dashboard falls into an error.
        if ((before != _phase || beforeError != _error) && _screens->messages)
            _screens->messages->show(errorToast(_error));
    } else {
        _phase = QStringLiteral("loading");
    }
    emit changed();
}

}  // namespace vxgo
