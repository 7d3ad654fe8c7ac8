#pragma once

#include "core/bloc/bloc.h"
#include "features/attendance/domain/site_use_cases.h"

#include <memory>
#include <variant>

namespace vxgo {

struct SiteLoadRequested {
    bool operator==(const SiteLoadRequested&) const = default;
};
struct SiteRefreshRequested {
    bool operator==(const SiteRefreshRequested&) const = default;
};
using SiteEvent = std::variant<SiteLoadRequested, SiteRefreshRequested>;

struct SiteInitial {
    bool operator==(const SiteInitial&) const = default;
};
struct SiteLoading {
    bool operator==(const SiteLoading&) const = default;
};
struct SiteLoaded {
    QList<Site> sites;
    bool operator==(const SiteLoaded&) const = default;
};
struct SiteError {
    QString message;
    bool operator==(const SiteError&) const = default;
};
using SiteState = std::variant<SiteInitial, SiteLoading, SiteLoaded, SiteError>;

// The tenant's sites for the site list and the QR host setup.
// Create with Bloc<SiteEvent, SiteState>::create<SiteBloc>(useCases).
class SiteBloc : public Bloc<SiteEvent, SiteState> {
public:
    explicit SiteBloc(std::shared_ptr<SiteUseCases> useCases);

protected:
    QCoro::Task<> handle(SiteEvent event) override;
    void onHandlerError(const std::exception_ptr& error) override;

private:
    QCoro::Task<> _onLoad();
    QCoro::Task<> _onRefresh();
    bool _isCurrent(int request) const { return request == _request; }

    std::shared_ptr<SiteUseCases> _useCases;
    int _request = 0;  // the newest load or refresh; only it announces its outcome
};

struct CheckInPointLoadRequested {
    QString siteId;
    bool operator==(const CheckInPointLoadRequested&) const = default;
};
using CheckInPointEvent = std::variant<CheckInPointLoadRequested>;

struct CheckInPointInitial {
    bool operator==(const CheckInPointInitial&) const = default;
};
struct CheckInPointLoading {
    bool operator==(const CheckInPointLoading&) const = default;
};
struct CheckInPointLoaded {
    QList<CheckInPoint> points;
    bool operator==(const CheckInPointLoaded&) const = default;
};
struct CheckInPointError {
    QString message;
    bool operator==(const CheckInPointError&) const = default;
};
using CheckInPointState =
    std::variant<CheckInPointInitial, CheckInPointLoading, CheckInPointLoaded, CheckInPointError>;

// The check-in points of one site at a time (check-in screen, QR host setup).
// Create with Bloc<CheckInPointEvent, CheckInPointState>::create<CheckInPointBloc>(useCases).
class CheckInPointBloc : public Bloc<CheckInPointEvent, CheckInPointState> {
public:
    explicit CheckInPointBloc(std::shared_ptr<CheckInPointUseCases> useCases);

protected:
    QCoro::Task<> handle(CheckInPointEvent event) override;

private:
    std::shared_ptr<CheckInPointUseCases> _useCases;
    int _request = 0;  // the newest load; only it announces its outcome
};

}  // namespace vxgo
