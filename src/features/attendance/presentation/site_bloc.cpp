#include "features/attendance/presentation/site_bloc.h"

#include "core/error/error_mapping.h"

namespace vxgo {

SiteBloc::SiteBloc(std::shared_ptr<SiteUseCases> useCases) : Bloc(SiteInitial{}), _useCases(std::move(useCases)) {}

QCoro::Task<> SiteBloc::handle(SiteEvent event) {
    if (std::holds_alternative<SiteLoadRequested>(event)) return _onLoad();
    return _onRefresh();
}

// The machine is kept alive by its running handler, so `this` stays valid
// across the awaits below; the use cases are copied for clarity of ownership.
// Loads and refreshes overlap (a refresh pressed while the first load waits);
// each takes a number and only the newest may announce what it got, so an
// older answer never replaces a newer list. Tasks are named before they are
// awaited (see "Coroutines and GCC 12" in the README).
QCoro::Task<> SiteBloc::_onLoad() {
    auto useCases = _useCases;
    const int mine = ++_request;
    emitState(SiteLoading{});
    auto reading = useCases->getSites();
    const auto first = co_await reading;
    if (!_isCurrent(mine)) co_return;
    first.fold([this](const Failure& f) { emitState(SiteError{f.message()}); },
               [this](const QList<Site>& sites) { emitState(SiteLoaded{sites}); });
    // A failed follow-up never replaces what was shown.
    auto refreshing = useCases->refreshSites();
    const auto fresh = co_await refreshing;
    if (_isCurrent(mine) && !fresh.isFailure()) emitState(SiteLoaded{fresh.value()});
}

QCoro::Task<> SiteBloc::_onRefresh() {
    auto useCases = _useCases;
    const int mine = ++_request;
    auto refreshing = useCases->refreshSites();
    const auto fresh = co_await refreshing;
    if (!_isCurrent(mine)) co_return;
    fresh.fold([this](const Failure& f) { emitState(SiteError{f.message()}); },
               [this](const QList<Site>& sites) { emitState(SiteLoaded{sites}); });
}

// An error no mapping covers (a database failure while reading the copy)
// must not leave the list spinning.
void SiteBloc::onHandlerError(const std::exception_ptr& error) {
    if (std::holds_alternative<SiteLoading>(state())) emitState(SiteError{schemes::describe(error)});
}

CheckInPointBloc::CheckInPointBloc(std::shared_ptr<CheckInPointUseCases> useCases)
    : Bloc(CheckInPointInitial{}), _useCases(std::move(useCases)) {}

// The check-in page of one site may be left and another opened before the
// first site's points arrive: only the newest load shows its points.
QCoro::Task<> CheckInPointBloc::handle(CheckInPointEvent event) {
    auto useCases = _useCases;
    const QString siteId = std::get<CheckInPointLoadRequested>(event).siteId;
    const int mine = ++_request;
    emitState(CheckInPointLoading{});
    auto reading = useCases->getBySite(siteId);
    const auto result = co_await reading;
    if (mine != _request) co_return;
    result.fold([this](const Failure& f) { emitState(CheckInPointError{f.message()}); },
                [this](const QList<CheckInPoint>& points) { emitState(CheckInPointLoaded{points}); });
}

}  // namespace vxgo
