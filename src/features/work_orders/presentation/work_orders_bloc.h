#pragma once

#include "core/bloc/bloc.h"
#include "features/work_orders/domain/work_order_use_cases.h"

#include <memory>
#include <optional>
#include <variant>

namespace vxgo {

struct WorkOrdersLoadRequested {
    bool operator==(const WorkOrdersLoadRequested&) const = default;
};
struct WorkOrdersStartRequested {
    QString orderId;
    bool operator==(const WorkOrdersStartRequested&) const = default;
};
struct WorkOrdersItemCompleted {
    QString itemId;
    std::optional<QString> notes;
    bool operator==(const WorkOrdersItemCompleted&) const = default;
};
struct WorkOrdersOrderCompleted {
    QString orderId;
    bool operator==(const WorkOrdersOrderCompleted&) const = default;
};
struct WorkOrdersBlockageReported {
    QString orderId;
    QString reason;
    bool operator==(const WorkOrdersBlockageReported&) const = default;
};
using WorkOrdersEvent = std::variant<WorkOrdersLoadRequested, WorkOrdersStartRequested, WorkOrdersItemCompleted,
                                     WorkOrdersOrderCompleted, WorkOrdersBlockageReported>;

struct WorkOrdersInitial {
    bool operator==(const WorkOrdersInitial&) const = default;
};
struct WorkOrdersLoading {
    bool operator==(const WorkOrdersLoading&) const = default;
};
struct WorkOrdersLoaded {
    QList<WorkOrder> orders;  // earliest due date first
    bool operator==(const WorkOrdersLoaded&) const = default;
};
struct WorkOrdersError {
    QString message;
    bool operator==(const WorkOrdersError&) const = default;
};
using WorkOrdersState = std::variant<WorkOrdersInitial, WorkOrdersLoading, WorkOrdersLoaded, WorkOrdersError>;

// The state machine behind the work-order list and detail screens, shared by
// both. Every successful change reloads the whole list from the repository;
// a failed change leaves WorkOrdersError until the next load. Handlers start
// as their events arrive and may overlap.
//
//   auto bloc = Bloc<WorkOrdersEvent, WorkOrdersState>::create<WorkOrdersBloc>(useCases);
//   bloc->add(WorkOrdersLoadRequested{});        // when the application is opened
//   bloc->add(WorkOrdersStartRequested{"wo1"});  // "Iniciar orden"
class WorkOrdersBloc : public Bloc<WorkOrdersEvent, WorkOrdersState> {
public:
    explicit WorkOrdersBloc(std::shared_ptr<WorkOrderUseCases> useCases);

protected:
    QCoro::Task<> handle(WorkOrdersEvent event) override;
    void onHandlerError(const std::exception_ptr& error) override;

private:
    QCoro::Task<> _load();
    QCoro::Task<> _change(QCoro::Task<Result<void>> change);
    QCoro::Task<> _completeOrder(QString orderId);

    std::shared_ptr<WorkOrderUseCases> _useCases;
};

}  // namespace vxgo
