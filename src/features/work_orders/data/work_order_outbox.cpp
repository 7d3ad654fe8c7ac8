#include "features/work_orders/data/work_order_outbox.h"

#include "features/work_orders/data/work_order_remote_datasource.h"

namespace vxgo {

namespace {

using outbox_payload::optionalText;
using outbox_payload::requiredText;

QCoro::Task<ReplayOutcome> send(QCoro::Task<> sending) {
    co_await sending;
    co_return Replayed{};
}

}  // namespace

WorkOrderOutboxReplayer::WorkOrderOutboxReplayer(std::shared_ptr<WorkOrderRemoteDatasource> remote)
    : _remote(std::move(remote)) {}

// The payload is read before anything is sent, so a malformed entry never
// reaches the service half-read.
QCoro::Task<ReplayOutcome> WorkOrderOutboxReplayer::replay(OutboxEntryView entry) {
    namespace op = work_order_outbox;
    const Json& payload = entry.payload;
    if (entry.operation == op::start) return send(_remote->startOrder(requiredText(payload, "id")));
    if (entry.operation == op::completeItem) {
        QString itemId = requiredText(payload, "item_id");
        return send(_remote->completeItem(std::move(itemId), optionalText(payload, "notes")));
    }
    if (entry.operation == op::completeOrder) return send(_remote->completeOrder(requiredText(payload, "id")));
    if (entry.operation == op::reportBlockage) {
        QString id = requiredText(payload, "id");
        return send(_remote->reportBlockage(std::move(id), requiredText(payload, "reason")));
    }
    return nothingToSend();
}

}  // namespace vxgo
