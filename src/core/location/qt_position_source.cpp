/*
 * Adapts Qt's signal-based positioning to a coroutine that yields one fix. Starting a fix connects
 * handlers to the source and begins updates; the first valid position, error or destruction of the
 * source fills a shared PendingFix and schedules the waiting coroutine. The availability and
 * permission answers are derived from the state of the same source, without prompting the user.
 */
#include "core/location/qt_position_source.h"

#include <QCoreApplication>
#include <QGeoCoordinate>
#include <QGeoPositionInfo>
#include <QGeoPositionInfoSource>
#include <QPointer>

#include <coroutine>
#include <optional>

namespace vxgo {

namespace {

// One fix being waited for. Everything here happens on the event loop's
// thread; the waiter is resumed by a queued call, never from inside the
// source's signal (which may be where the source is being torn down).
struct PendingFix {
    // Once done is set, either position or error has been filled in; the handlers store their
    // outcome before calling finish().
    std::optional<GeoPosition> position;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;
    bool done = false;
    QMetaObject::Connection onPosition, onError, onDestroyed;

    // Disconnecting also releases the handlers' captured references to this object, which would
    // otherwise keep it alive as long as the source. Later calls return at once.
    void finish() {
        if (done) return;
        done = true;
        QObject::disconnect(onPosition);
        QObject::disconnect(onError);
        QObject::disconnect(onDestroyed);
        // The waiter is empty when the outcome arrives before the coroutine suspends; await_ready
        // then sees done and nothing needs resuming.
        if (auto h = std::exchange(waiter, {}))
            QMetaObject::invokeMethod(QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
    }
};

struct FixAwaiter {
    std::shared_ptr<PendingFix> pending;
    bool await_ready() const { return pending->done; }
    void await_suspend(std::coroutine_handle<> h) { pending->waiter = h; }
    GeoPosition await_resume() {
        // The error is tested first, since position is empty when the fix failed.
        if (pending->error) std::rethrow_exception(pending->error);
        return *pending->position;
    }
};

QString describe(QGeoPositionInfoSource::Error error) {
    switch (error) {
    case QGeoPositionInfoSource::AccessError:
        return QStringLiteral("El sistema no permite acceder a la ubicación");
    case QGeoPositionInfoSource::ClosedError:
        return QStringLiteral("El servicio de ubicación se cerró");
    case QGeoPositionInfoSource::UpdateTimeoutError:
        return QStringLiteral("No se obtuvo la ubicación a tiempo");
    default:
        return QStringLiteral("No se pudo obtener la ubicación");
    }
}

// Starts the updates and hands back what the first fix or error fills in.
// (An ordinary function: the connections' captures are made outside any
// coroutine body.)
std::shared_ptr<PendingFix> startFix(const std::shared_ptr<QGeoPositionInfoSource>& source) {
    auto pending = std::make_shared<PendingFix>();
    QGeoPositionInfoSource* s = source.get();
    // The handlers are connected before startUpdates(), so an outcome signalled during that call
    // is not lost.
    pending->onPosition = QObject::connect(s, &QGeoPositionInfoSource::positionUpdated, s,
                                           [pending, s](const QGeoPositionInfo& info) {
                                               // An invalid reading is ignored and updates keep
                                               // running, so the wait goes on until a usable one or
                                               // an error arrives.
                                               if (!info.isValid() || !info.coordinate().isValid()) return;
                                               s->stopUpdates();
                                               pending->position = GeoPosition{info.coordinate().latitude(),
                                                                               info.coordinate().longitude()};
                                               pending->finish();
                                           });
    pending->onError = QObject::connect(s, &QGeoPositionInfoSource::errorOccurred, s,
                                        [pending, s](QGeoPositionInfoSource::Error error) {
                                            s->stopUpdates();
                                            pending->error = std::make_exception_ptr(PositionSourceError(
                                                describe(error).toStdString()));
                                            pending->finish();
                                        });
    // No stopUpdates() here, unlike the other two handlers: when destroyed is emitted the source
    // is already being torn down.
    pending->onDestroyed = QObject::connect(s, &QObject::destroyed, [pending] {
        pending->error = std::make_exception_ptr(PositionSourceError("El servicio de ubicación se cerró"));
        pending->finish();
    });
    s->setPreferredPositioningMethods(QGeoPositionInfoSource::AllPositioningMethods);
    s->setUpdateInterval(0);
    s->startUpdates();
    return pending;
}

// The by-value pointer shares ownership of the source until the coroutine ends, so a fix under way
// does not depend on the QtPositionSource that started it.
QCoro::Task<GeoPosition> awaitFix(std::shared_ptr<QGeoPositionInfoSource> source) {
    if (!source) throw PositionSourceError("No hay servicio de ubicación");
    // A named awaiter (see "Coroutines and GCC 12" in the README).
    FixAwaiter awaiter{startFix(source)};
    co_return co_await awaiter;
}

}  // namespace

QtPositionSource::QtPositionSource()
    : _source(QGeoPositionInfoSource::createDefaultSource(nullptr)) {}

QtPositionSource::QtPositionSource(std::unique_ptr<QGeoPositionInfoSource> source) : _source(std::move(source)) {}

QtPositionSource::~QtPositionSource() = default;

QCoro::Task<bool> QtPositionSource::isLocationServiceEnabled() {
    // A missing source counts as switched off, so LocationService reports the service as disabled
    // before asking for a fix.
    co_return _source && _source->supportedPositioningMethods() != QGeoPositionInfoSource::NoPositioningMethods;
}

QCoro::Task<LocationPermission> QtPositionSource::checkPermission() {
    // Permission is inferred from the source's last error. Without an access error the answer is
    // undetermined, which LocationService lets through; a refusal during the fix then surfaces as
    // a PositionSourceError.
    if (_source && _source->error() == QGeoPositionInfoSource::AccessError) co_return LocationPermission::deniedForever;
    co_return LocationPermission::unableToDetermine;
}

// Shows no prompt and repeats the check. Since checkPermission() does not answer denied,
// LocationService does not reach this call with this source.
QCoro::Task<LocationPermission> QtPositionSource::requestPermission() { return checkPermission(); }

QCoro::Task<GeoPosition> QtPositionSource::currentPosition() { return awaitFix(_source); }

}  // namespace vxgo
