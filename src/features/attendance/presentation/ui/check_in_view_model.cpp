/*
 * Drives one page for a single site: it asks the attendance and check-in point blocs to load,
 * turns each state they report into properties for QML, and sends check-in and check-out requests
 * back as events. Button handlers don't alter the on-site status themselves; it changes when the
 * attendance bloc reports a new state. The position lookups run as coroutines whose results come
 * back through _onStatus and _onPosition. The geofence answer feeds both the banner and the
 * wording of the check-in notice.
 */
#include "features/attendance/presentation/ui/check_in_view_model.h"

#include "core/async/connect_task.h"
#include "core/error/app_exception.h"
#include "core/location/location_service.h"
#include "core/models/notify.h"
#include "core/navigation/page_navigator.h"
#include "core/network/api_paths.h"
#include "core/network/message_area.h"
#include "features/attendance/data/geofence_status_api.h"
#include "features/attendance/domain/qr_check_in_payload.h"
#include "features/attendance/presentation/attendance_bloc.h"
#include "features/attendance/presentation/site_bloc.h"
#include "features/attendance/presentation/ui/attendance_formats.h"
#include "features/attendance/scanner/qr_scanner_loader.h"

namespace vxgo {

namespace {

// The banner is advice only: any failure on the way simply gives no status.
QCoro::Task<std::optional<GeofenceStatus>> loadStatus(std::shared_ptr<LocationService> location,
                                                       GeofenceCheck check, QString siteId) {
    // A missing location service or an empty check function ends as no status, which bannerKind
    // shows as None once loading is over. Both are taken by value because the coroutine may
    // outlive its caller; the copies stay in its frame across each co_await.
    if (!location || !check) co_return std::nullopt;
    try {
        auto fixing = location->currentPosition();
        const GeoPosition position = co_await fixing;
        auto checking = check(siteId, position.latitude, position.longitude);
        const auto status = co_await checking;
        co_return status;
    } catch (...) {
        co_return std::nullopt;
    }
}

// Fills either the position or the error text, so _onPosition can test the position alone.
// Location failures are turned into text here rather than thrown, which lets _onPosition run and
// clear _locating after a failed fix as well.
QCoro::Task<PositionOutcome> locate(std::shared_ptr<LocationService> location) {
    PositionOutcome outcome;
    if (!location) {
        outcome.error = LocationException::serviceDisabled().message();
        co_return outcome;
    }
    try {
        auto fixing = location->currentPosition();
        outcome.position = co_await fixing;
    } catch (const LocationException& e) {
        // This handler stands before the std::exception one because handlers are tried in order,
        // and a location failure has its own message() for the worker.
        outcome.error = e.message();
    } catch (const std::exception& e) {
        outcome.error = QString::fromUtf8(e.what());
    }
    co_return outcome;
}

// Without an API the result is an empty function, not one that fails when called, and loadStatus
// tests for that before asking for a position. The lambda holds the shared pointer by value, so
// the API lives as long as any copy of the function.
GeofenceCheck checkThrough(std::shared_ptr<GeofenceStatusApi> api) {
    if (!api) return {};
    return [api](QString siteId, double lat, double lng) { return api->check(std::move(siteId), lat, lng); };
}

}  // namespace

// The screens pointer is copied here, not moved, because another argument of the same call reads
// it and the order in which arguments are evaluated is not fixed.
CheckInViewModel::CheckInViewModel(AttendanceScreensPtr screens, Site site, QObject* parent)
    : CheckInViewModel(screens, std::move(site),
                       checkThrough(screens->newGeofenceApi ? screens->newGeofenceApi() : nullptr), parent) {}

// Connects to both blocs before adding the load events, so a state change they cause is not
// missed. The direct calls to _onPoints and _onAttendance then pick up the state each bloc already
// holds, which no signal would announce.
CheckInViewModel::CheckInViewModel(AttendanceScreensPtr screens, Site site, GeofenceCheck check, QObject* parent)
    : QObject(parent),
      _screens(std::move(screens)),
      _site(std::move(site)),
      _pointsModel(new KeyedListModel({"pointId", "name"}, "pointId", this)) {
    if (_screens->attendanceBloc)
        connect(_screens->attendanceBloc.get(), &BlocBase::stateChanged, this, &CheckInViewModel::_onAttendance);
    if (_screens->checkInPointBloc)
        connect(_screens->checkInPointBloc.get(), &BlocBase::stateChanged, this, &CheckInViewModel::_onPoints);
    if (_screens->checkInPointBloc) _screens->checkInPointBloc->add(CheckInPointLoadRequested{_site.id});
    if (_screens->attendanceBloc)
        _screens->attendanceBloc->add(AttendanceActiveRecordRequested{_site.id, _screens->userId});
    _onPoints();
    _onAttendance();
    connectTask(loadStatus(_screens->location, std::move(check), _site.id), this, &CheckInViewModel::_onStatus);
}

// Loading is tested first because _status is also empty while the check runs; in the other order
// the page would show no banner instead of the neutral one.
CheckInViewModel::BannerKind CheckInViewModel::bannerKind() const {
    if (_statusLoading) return BannerKind::Neutral;
    if (!_status || !_status->hasGeofences) return BannerKind::None;
    return _status->inside ? BannerKind::Inside : BannerKind::Outside;
}

// Uses the same tests in the same order as bannerKind, so the text is empty exactly when the kind
// is None. With a geofence named "Patio" it reads "Estás dentro de: Patio" or "Estás fuera de
// Patio"; a missing or empty name falls back to a general phrase.
QString CheckInViewModel::bannerText() const {
    if (_statusLoading) return QStringLiteral("Verificando tu ubicación…");
    if (!_status || !_status->hasGeofences) return {};
    const QString place = _status->geofenceName && !_status->geofenceName->isEmpty()
                              ? *_status->geofenceName
                              : QStringLiteral("la cobertura de los puntos de registro de esta área de trabajo");
    return (_status->inside ? QStringLiteral("Estás dentro de: ") : QStringLiteral("Estás fuera de ")) + place;
}

// Keeps the order of _points, so a position in this list is the index setSelectedPoint expects.
QStringList CheckInViewModel::pointNames() const {
    QStringList names;
    for (const auto& point : _points) names << point.name;
    return names;
}

// -1 stands for no point chosen. With three points the accepted values are -1 to 2; anything else,
// or the current value again, is ignored without a signal.
void CheckInViewModel::setSelectedPoint(int index) {
    if (index < -1 || index >= _points.size() || index == _selectedPoint) return;
    _selectedPoint = index;
    emit selectedPointChanged();
}

// Starts one fix at a time: _locating blocks a second press until _onPosition clears it. An open
// record blocks it too, since the worker must check out first.
void CheckInViewModel::checkInWithGps() {
    if (_locating || onSite()) return;
    _locating = true;
    emit locatingChanged();
    connectTask(locate(_screens->location), this, &CheckInViewModel::_onPosition);
}

// Clears the flag before anything can return early, so the button comes back whatever the outcome.
// The request is built from the point selected when the fix arrives, not when the button was
// pressed.
void CheckInViewModel::_onPosition(PositionOutcome outcome) {
    _locating = false;
    emit locatingChanged();
    if (!outcome.position) {
        _notify(outcome.error, true);
        return;
    }
    if (!_screens->attendanceBloc) return;
    AttendanceCheckInWithGpsRequested event;
    event.site = _site;
    // With -1 selected, the event's checkInPoint keeps its default and the check-in goes out for
    // the site alone.
    if (_selectedPoint >= 0 && _selectedPoint < _points.size()) event.checkInPoint = _points.at(_selectedPoint);
    event.userId = _screens->userId;
    event.tenantId = _screens->tenantId;
    event.lat = outcome.position->latitude;
    event.lng = outcome.position->longitude;
    _screens->attendanceBloc->add(std::move(event));
}

// Only opens the scanner page. The check-in itself happens later, when the scanner hands its text
// to takeScannedText.
void CheckInViewModel::checkInWithQr() {
    if (!_screens->navigator || onSite()) return;
    QObject* scanner = createQrScanner(_screens, this, [this](const QString& text) { takeScannedText(text); });
    if (!scanner) {
        // Only a broken installation lacks the scanner's library; saying so beats a button that does nothing.
        _notify(QStringLiteral("No se pudo abrir el escáner de códigos QR."), true);
        return;
    }
    _screens->navigator->push(scanner);
}

// Text that doesn't parse ends in a notice and sends nothing. Otherwise the site comes from this
// page, while the check-in point and the token come from the code; no position is read on this
// path.
void CheckInViewModel::takeScannedText(const QString& text) {
    const auto payload = QrCheckInPayload::tryParse(text);
    if (!payload) {
        _notify(QStringLiteral("Código QR no válido"), true);
        return;
    }
    if (!_screens->attendanceBloc) return;
    AttendanceCheckInWithQrRequested event;
    event.siteId = _site.id;
    event.checkInPointId = payload->checkInPointId;
    event.userId = _screens->userId;
    event.tenantId = _screens->tenantId;
    event.token = payload->token;
    _screens->attendanceBloc->add(std::move(event));
}

// Needs an open record. Its id is kept after the event is added and changes only when
// _onAttendance handles the next state.
void CheckInViewModel::checkOut() {
    if (!_openRecordId || !_screens->attendanceBloc) return;
    _screens->attendanceBloc->add(AttendanceCheckOutRequested{*_openRecordId});
}

void CheckInViewModel::back() {
    if (_screens->navigator) _screens->navigator->pop();
}

// Both fields are set before the single signal, because the banner's kind and text are each
// computed from the two of them.
void CheckInViewModel::_onStatus(std::optional<GeofenceStatus> status) {
    _status = std::move(status);
    _statusLoading = false;
    emit bannerChanged();
}

// The outcome of what the worker just did is shown at once, in front of
// any message already up, which comes back after it.
void CheckInViewModel::_notify(const QString& text, bool error) {
    if (!_screens->messages || text.isEmpty()) return;
    Toast notice = error ? errorToast(text) : successToast(text);
    notice.immediate = true;
    _screens->messages->show(std::move(notice));
}

// What the check-in's or check-out's request left on the way (the service
// out of reach, when the record was then kept on the device; the refusal
// the notice repeats) must not come back after the notice. Other messages
// stay.
void CheckInViewModel::_takeBackRequestMessages() {
    if (!_screens->messages) return;
    _screens->messages->removeFrom(ApiPaths::kCheckIn);
    _screens->messages->removeFrom(ApiPaths::kCheckOut);
}

// Works on its own copy of the state, so the pointers taken from it stay valid even if a signal
// emitted below makes the bloc change state. A state other than loaded, success or error gives
// Loading, and only the first two can supply an open record.
void CheckInViewModel::_onAttendance() {
    const AttendanceState state =
        _screens->attendanceBloc ? _screens->attendanceBloc->state() : AttendanceState{AttendanceInitial{}};
    std::optional<AttendanceRecord> open;
    QString errorMessage;
    Body body = Body::Loading;
    if (auto* loaded = std::get_if<AttendanceLoaded>(&state)) {
        open = loaded->activeRecord;
        body = Body::Panel;
    } else if (auto* success = std::get_if<AttendanceSuccess>(&state)) {
        // A success comes from a check-in or a check-out. A record with a check-out time is
        // closed, so the worker is no longer on site, though the panel stays up.
        if (!success->record.checkOutAt) open = success->record;
        body = Body::Panel;
    } else if (auto* error = std::get_if<AttendanceError>(&state)) {
        errorMessage = error->message;
        body = Body::Error;
    }
    // Must be read before _openRecordId is replaced, as onSite() is computed from it. Swapping one
    // open record for another changes the id but sends no onSiteChanged.
    const bool wasOnSite = onSite();
    _openRecordId = open ? std::optional<QString>(open->id) : std::nullopt;
    if (onSite() != wasOnSite) emit onSiteChanged();
    assignAndNotify(this, &CheckInViewModel::sinceTextChanged, _sinceText,
                    open ? QStringLiteral("Desde ") + formatTime(open->checkInAt) : QString());
    assignAndNotify(this, &CheckInViewModel::errorMessageChanged, _errorMessage, errorMessage);
    assignAndNotify(this, &CheckInViewModel::bodyChanged, _body, body);

    // A notice for what just happened, in place of what its request left.
    if (std::holds_alternative<AttendanceSuccess>(state) || std::holds_alternative<AttendanceError>(state))
        _takeBackRequestMessages();
    // The wording follows the record first: a check-out time means a check-out. For a check-in, a
    // known status with geofences and the worker outside gives the error style although the record
    // was made; with no status yet, or none obtained, the plain notice is shown.
    if (auto* success = std::get_if<AttendanceSuccess>(&state)) {
        if (success->record.checkOutAt) {
            _notify(QStringLiteral("Check-out registrado"), false);
        } else if (_status && _status->hasGeofences && !_status->inside) {
            _notify(QStringLiteral("Check-in registrado FUERA de la zona"), true);
        } else {
            _notify(QStringLiteral("Check-in registrado"), false);
        }
    } else if (auto* error = std::get_if<AttendanceError>(&state)) {
        _notify(error->message, true);
    }
}

// The list starts empty and is filled only by a loaded state, so loading and error states clear
// the points shown along with any selection.
void CheckInViewModel::_onPoints() {
    const CheckInPointState state = _screens->checkInPointBloc ? _screens->checkInPointBloc->state()
                                                               : CheckInPointState{CheckInPointInitial{}};
    QList<CheckInPoint> points;
    QString message;
    PointsState pointsState = PointsState::Loading;
    if (auto* loaded = std::get_if<CheckInPointLoaded>(&state)) {
        points = loaded->points;
        pointsState = points.isEmpty() ? PointsState::Empty : PointsState::List;
        if (points.isEmpty()) message = QStringLiteral("No hay puntos de control en este sitio");
    } else if (auto* error = std::get_if<CheckInPointError>(&state)) {
        pointsState = PointsState::Error;
        message = error->message;
    }
    // Rows and selection are reset only when the points differ. The same list arriving again keeps
    // the worker's choice, while a different one drops it, since the old index could now mean
    // another point.
    if (points != _points) {
        _points = points;
        QList<QVariantMap> rows;
        for (const auto& point : _points)
            rows.append({{QStringLiteral("pointId"), point.id}, {QStringLiteral("name"), point.name}});
        _pointsModel->setRows(std::move(rows));
        setSelectedPoint(-1);
    }
    _pointsModel->setLoading(pointsState == PointsState::Loading);
    // The message is assigned before the state, so a view that reacts to Empty or Error finds the
    // matching text already there.
    assignAndNotify(this, &CheckInViewModel::pointsMessageChanged, _pointsMessage, message);
    assignAndNotify(this, &CheckInViewModel::pointsStateChanged, _pointsState, pointsState);
}

}  // namespace vxgo
