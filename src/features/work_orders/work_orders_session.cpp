/*
 * Builds the work-order feature of one session from the datasources up to the machine, then hands
 * out the parts that pages and the outbox replay need. The repository and every replayer share one
 * remote object, and the screens share the one machine.
 */
#include "features/work_orders/work_orders_session.h"

#include "core/platform/clock.h"
#include "features/work_orders/data/work_order_local_datasource.h"
#include "features/work_orders/data/work_order_outbox.h"
#include "features/work_orders/data/work_order_remote_datasource.h"
#include "features/work_orders/data/work_order_repository_impl.h"
#include "features/work_orders/domain/work_order_use_cases.h"
#include "features/work_orders/presentation/ui/work_order_screens.h"
#include "features/work_orders/presentation/work_orders_bloc.h"

namespace vxgo {

// The database must not be null: it is dereferenced below and again in replayer().
WorkOrdersSession::WorkOrdersSession(const Needs& needs) : _database(needs.database) {
    const auto clock = needs.clock ? needs.clock : std::make_shared<const SystemClock>();
    _remote = std::make_shared<WorkOrderRemoteDatasourceMock>(clock);
    _bloc = Bloc<WorkOrdersEvent, WorkOrdersState>::create<WorkOrdersBloc>(
        std::make_shared<WorkOrderUseCases>(std::make_shared<WorkOrderRepositoryImpl>(
            std::make_shared<WorkOrderLocalDatasource>(*needs.database, clock), _remote, needs.tenantId,
            needs.userId)));
}

// Pages may still hold the machine through their shared pointer, so releasing _bloc alone might
// not end it; it is closed explicitly.
WorkOrdersSession::~WorkOrdersSession() { close(); }

std::shared_ptr<OutboxReplayer> WorkOrdersSession::replayer() const {
    return std::make_shared<WorkOrderOutboxReplayer>(*_database, _remote);
}

std::shared_ptr<WorkOrderScreens> WorkOrdersSession::screens(MessageArea* messages, PageNavigator* navigator) const {
    auto screens = std::make_shared<WorkOrderScreens>();
    screens->bloc = _bloc;
    screens->messages = messages;
    screens->navigator = navigator;
    return screens;
}

void WorkOrdersSession::close() { _bloc->close(); }

}  // namespace vxgo
