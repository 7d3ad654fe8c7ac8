#include "features/attendance/presentation/attendance_bloc.h"

#include "core/error/error_mapping.h"

namespace vxgo {

namespace {

// The use case a check-in or check-out event runs (an ordinary function:
// the task is built outside the handler's coroutine body).
QCoro::Task<Result<AttendanceRecord>> recordRequest(AttendanceUseCases& u, AttendanceEvent event) {
    if (auto* e = std::get_if<AttendanceCheckInWithGpsRequested>(&event))
        return u.checkInWithGps(std::move(static_cast<GpsCheckIn&>(*e)));
    if (auto* e = std::get_if<AttendanceCheckInWithQrRequested>(&event))
        return u.checkInWithQr(std::move(static_cast<QrCheckIn&>(*e)));
    return u.checkOut(std::get<AttendanceCheckOutRequested>(std::move(event)).recordId);
}

}  // namespace

AttendanceBloc::AttendanceBloc(std::shared_ptr<AttendanceUseCases> useCases)
    : Bloc(AttendanceInitial{}), _useCases(std::move(useCases)) {}

// The machine is kept alive by its running handler; the use cases are held
// in a local as well, so nothing here depends on members after an await.
// Tasks are named before they are awaited (see "Coroutines and GCC 12" in the README).
QCoro::Task<> AttendanceBloc::handle(AttendanceEvent event) {
    auto useCases = _useCases;
    emitState(AttendanceLoading{});
    if (auto* active = std::get_if<AttendanceActiveRecordRequested>(&event)) {
        auto reading = useCases->getActiveRecord(active->siteId, active->userId);
        const auto result = co_await reading;
        result.fold([this](const Failure& f) { emitState(AttendanceError{f.message()}); },
                    [this](const std::optional<AttendanceRecord>& r) { emitState(AttendanceLoaded{r}); });
        co_return;
    }
    auto request = recordRequest(*useCases, std::move(event));
    const auto result = co_await request;
    result.fold([this](const Failure& f) { emitState(AttendanceError{f.message()}); },
                [this](const AttendanceRecord& r) { emitState(AttendanceSuccess{r}); });
}

// An error no mapping covers (an answer of an unexpected shape, a database
// failure after the service accepted) must not leave the check-in screen
// without its buttons.
void AttendanceBloc::onHandlerError(const std::exception_ptr& error) {
    if (std::holds_alternative<AttendanceLoading>(state())) emitState(AttendanceError{schemes::describe(error)});
}

AttendanceHistoryBloc::AttendanceHistoryBloc(std::shared_ptr<AttendanceUseCases> useCases)
    : Bloc(AttendanceHistoryInitial{}), _useCases(std::move(useCases)) {}

// Loads overlap when the worker changes the range before the previous one
// answered; only the newest may show its outcome, or the list could show
// another range than its label. Each load takes a number for that.
QCoro::Task<> AttendanceHistoryBloc::handle(AttendanceHistoryEvent event) {
    auto useCases = _useCases;
    const auto request = std::get<AttendanceHistoryLoadRequested>(std::move(event));
    const int mine = ++_request;
    emitState(AttendanceHistoryLoading{});
    std::optional<Result<QList<AttendanceRecord>>> result;
    try {
        auto reading = useCases->getHistory(request.from, request.to, request.userId);
        result = co_await reading;
    } catch (...) {
        // An older load's fault must not replace the newer load's outcome.
        if (mine == _request) throw;
        co_return;
    }
    if (mine != _request) co_return;
    result->fold([this](const Failure& f) { emitState(AttendanceHistoryError{f.message()}); },
                 [this](const QList<AttendanceRecord>& records) { emitState(AttendanceHistoryLoaded{records}); });
}

// An unreadable record in the service's answer must not leave the list
// loading for ever.
void AttendanceHistoryBloc::onHandlerError(const std::exception_ptr& error) {
    if (std::holds_alternative<AttendanceHistoryLoading>(state()))
        emitState(AttendanceHistoryError{schemes::describe(error)});
}

}  // namespace vxgo
