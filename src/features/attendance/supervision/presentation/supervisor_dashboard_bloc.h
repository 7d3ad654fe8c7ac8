#pragma once

#include "core/bloc/bloc.h"
#include "features/attendance/supervision/domain/supervisor_use_cases.h"

#include <memory>
#include <variant>

namespace vxgo {

struct SupervisorLoadRequested {
    bool operator==(const SupervisorLoadRequested&) const = default;
};
struct SupervisorCloseRequested {
    QString recordId;
    bool operator==(const SupervisorCloseRequested&) const = default;
};
using SupervisorDashboardEvent = std::variant<SupervisorLoadRequested, SupervisorCloseRequested>;

struct SupervisorInitial {
    bool operator==(const SupervisorInitial&) const = default;
};
struct SupervisorLoading {
    bool operator==(const SupervisorLoading&) const = default;
};
struct SupervisorLoaded {
    ActiveAttendanceBySite bySite;
    bool operator==(const SupervisorLoaded&) const = default;
};
struct SupervisorError {
    QString message;
    bool operator==(const SupervisorError&) const = default;
};
using SupervisorDashboardState =
    std::variant<SupervisorInitial, SupervisorLoading, SupervisorLoaded, SupervisorError>;

// The supervisor dashboard: who is checked in now, by site, and closing a
// check-in. A close shows no loading state of its own; once it succeeded
// the list is loaded again.
//
//   auto bloc = Bloc<SupervisorDashboardEvent, SupervisorDashboardState>::create<SupervisorDashboardBloc>(useCases);
//   bloc->add(SupervisorLoadRequested{});
class SupervisorDashboardBloc : public Bloc<SupervisorDashboardEvent, SupervisorDashboardState> {
public:
    explicit SupervisorDashboardBloc(std::shared_ptr<SupervisorUseCases> useCases);

protected:
    QCoro::Task<> handle(SupervisorDashboardEvent event) override;
    void onHandlerError(const std::exception_ptr& error) override;

private:
    QCoro::Task<> _load();
    QCoro::Task<> _close(QString recordId);

    std::shared_ptr<SupervisorUseCases> _useCases;
};

}  // namespace vxgo
