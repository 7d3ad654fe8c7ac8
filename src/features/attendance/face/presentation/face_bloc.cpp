#include "features/attendance/face/presentation/face_bloc.h"

#include "core/error/error_mapping.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <algorithm>

namespace vxgo {

namespace {

QCoro::Task<> pause(std::chrono::milliseconds delay) {
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(delay);
    co_await timer;
}

}  // namespace

FaceBloc::FaceBloc(std::shared_ptr<FaceUseCases> useCases, Options options)
    : Bloc(FaceInitial{}), _useCases(std::move(useCases)), _options(options) {}

int FaceBloc::retryWaitSeconds(int failures) {
    if (failures < 1) return 0;
    if (failures >= 6) return kMaxRetryWaitSeconds;  // also keeps the shift in range
    return std::min(1 << failures, kMaxRetryWaitSeconds);
}

QCoro::Task<> FaceBloc::handle(FaceEvent event) {
    if (auto* enroll = std::get_if<FaceEnrollRequested>(&event))
        return _onEnroll(std::move(enroll->consentAt), std::move(enroll->selfiesBase64));
    if (std::holds_alternative<FaceDeleteRequested>(event)) return _onDelete();
    return _onStatus();
}

// The machine is kept alive by its running handler, so `this` stays valid
// across the awaits; whether it was closed meanwhile is asked after each.
// (Awaited tasks are held in locals: see "Coroutines and GCC 12" in the README.)
QCoro::Task<> FaceBloc::_onStatus() {
    auto useCases = _useCases;
    const int mine = ++_statusRequest;
    emitState(FaceLoading{});
    std::optional<Result<FaceEnrollmentStatus>> result;
    try {
        auto asking = useCases->getStatus();
        result = co_await asking;
    } catch (...) {
        // A malformed answer is no failure to retry on, but the request
        // must not stay loading for ever.
        if (_isCurrent(mine)) emitState(FaceError{schemes::describe(std::current_exception())});
        throw;
    }
    if (!_isCurrent(mine)) co_return;
    if (!result->isFailure()) {
        _failures = 0;
        emitState(FaceLoaded{result->value()});
        co_return;
    }
    const QString message = result->failure().message();
    ++_failures;
    for (int seconds = retryWaitSeconds(_failures); seconds >= 1; --seconds) {
        if (!_isCurrent(mine)) co_return;
        emitState(FaceRetrying{message, seconds, _failures});
        auto waiting = pause(_options.secondLength);
        co_await waiting;
    }
    if (_isCurrent(mine)) add(FaceStatusRequested{});
}

QCoro::Task<> FaceBloc::_onEnroll(QDateTime consentAt, QStringList selfiesBase64) {
    auto useCases = _useCases;
    emitState(FaceSubmitting{});
    auto enrolling = useCases->enroll(std::move(consentAt), std::move(selfiesBase64));
    auto continuing = _afterChange(std::move(enrolling));
    co_await continuing;
}

QCoro::Task<> FaceBloc::_onDelete() {
    auto useCases = _useCases;
    emitState(FaceSubmitting{});
    auto deleting = useCases->deleteEnrollment();
    auto continuing = _afterChange(std::move(deleting));
    co_await continuing;
}

// A failed change ends in FaceError; a successful one reads the status
// within the same handler.
QCoro::Task<> FaceBloc::_afterChange(QCoro::Task<Result<void>> change) {
    const auto result = co_await change;
    if (result.isFailure()) {
        emitState(FaceError{result.failure().message()});
        co_return;
    }
    auto reading = _onStatus();
    co_await reading;
}

// An error no mapping covers must not leave an enrolment or deletion
// submitting for ever.
void FaceBloc::onHandlerError(const std::exception_ptr& error) {
    if (std::holds_alternative<FaceSubmitting>(state())) emitState(FaceError{schemes::describe(error)});
}

}  // namespace vxgo
