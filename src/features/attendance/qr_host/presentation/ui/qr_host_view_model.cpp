/*
 * Redraws the rotating code about once a second from the host bloc's state and the clock. The
 * constructor starts a single-shot timer that is armed again through _tick() and _scheduleTick(),
 * while a bloc change calls refresh() directly in between. stop(), back() and the destructor pass
 * through pageClosed(), which ends the ticking and releases the display.
 */
#include "qr_host_view_model.h"

#include "core/navigation/page_navigator.h"
#include "core/platform/clock.h"
#include "features/attendance/qr_host/domain/qr_host_rules.h"
#include "features/attendance/qr_host/presentation/qr_host_bloc.h"
#include "screen_saver_inhibitor.h"

namespace vxgo {

QrHostViewModel::QrHostViewModel(AttendanceScreensPtr screens, CheckInPoint point, QObject* parent)
    : QObject(parent),
      _screens(std::move(screens)),
      _point(std::move(point)),
      _inhibitor(new ScreenSaverInhibitor(this)) {
    connect(_screens->qrHostBloc.get(), &BlocBase::stateChanged, this, &QrHostViewModel::refresh);
    _timer.setSingleShot(true);
    _timer.setTimerType(Qt::PreciseTimer);
    connect(&_timer, &QTimer::timeout, this, &QrHostViewModel::_tick);
    _inhibitor->inhibit(QStringLiteral("Vorlantix GO"), QStringLiteral("Modo QR Host"));
    refresh();
    _scheduleTick();
}

// The inhibitor still exists here, since QObject deletes its children only after this body.
QrHostViewModel::~QrHostViewModel() { pageClosed(); }

void QrHostViewModel::refresh() {
    // One reading of the clock serves both texts, so the code and its countdown describe the same
    // moment.
    const QDateTime now = _screens->clock ? _screens->clock->now() : QDateTime::currentDateTime();
    const auto& state = _screens->qrHostBloc->state();
    const Phase phase = _phase;
    const QString error = _error, qrText = _qrText, renewalText = _renewalText;
    _error.clear();
    _qrText.clear();
    _renewalText.clear();
    if (const auto* active = std::get_if<QrHostActive>(&state)) {
        _phase = Phase::Active;
        _qrText = qrHostCheckInText(active->session, now);
        _renewalText = qrHostRenewalText(now);
    } else if (const auto* failed = std::get_if<QrHostError>(&state)) {
        _phase = Phase::Error;
        _error = failed->message;
    } else {
        _phase = Phase::Loading;
    }
    // Redrawn every second: only what changed is announced, so the code is
    // painted again only when it rotates.
    if (_phase != phase) emit phaseChanged();
    if (_error != error) emit errorMessageChanged();
    if (_qrText != qrText) emit qrTextChanged();
    if (_renewalText != renewalText) emit renewalTextChanged();
}

void QrHostViewModel::stop() {
    _screens->qrHostBloc->add(QrHostStopRequested{});
    pageClosed();
    if (_screens->navigator) _screens->navigator->pop();
}

void QrHostViewModel::back() {
    pageClosed();
    if (_screens->navigator) _screens->navigator->pop();
}

void QrHostViewModel::pageClosed() {
    // back() closes the page and the destructor calls again later; the flag lets only the first
    // call act and signal.
    if (_closed) return;
    _closed = true;
    _timer.stop();
    _inhibitor->release();
    emit redrawingChanged();
}

void QrHostViewModel::_tick() {
    refresh();
    _scheduleTick();
}

void QrHostViewModel::_scheduleTick() {
    // A handler of refresh()'s signals may close the page within a tick, and the timer must not
    // start again then.
    if (_closed) return;
    // The next tick falls just after the clock's next whole second, so the
    // code and the countdown change when the second does, not up to a
    // second late.
    const QDateTime now = _screens->clock ? _screens->clock->now() : QDateTime::currentDateTime();
    // The second modulo keeps the result within 0 to 999 before 1970 too: -250 gives 750. At 250
    // ms into a second the timer runs 750 + 5 = 755 ms.
    const qint64 msIntoSecond = ((now.toMSecsSinceEpoch() % 1000) + 1000) % 1000;
    const bool wasActive = _timer.isActive();
    _timer.start(int(1000 - msIntoSecond) + 5);
    if (!wasActive) emit redrawingChanged();
}

}  // namespace vxgo
