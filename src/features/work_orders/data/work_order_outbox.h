#pragma once

#include "core/sync/outbox_replayer.h"

#include <memory>
#include <optional>

namespace vxgo {

class AppDatabase;
class WorkOrderRemoteDatasource;

// The work-order entries of the outbox: their names, and their payloads,
// written (by the repository, with the builders) and read back (by the
// replayer below, with the readers) here and nowhere else.
namespace work_order_outbox {
inline const QString feature = QStringLiteral("work_orders");
inline const QString start = QStringLiteral("start");                     // {"id"}
inline const QString completeItem = QStringLiteral("complete_item");      // {"item_id", "notes" (text or null)}
inline const QString completeOrder = QStringLiteral("complete_order");    // {"id"}
inline const QString reportBlockage = QStringLiteral("report_blockage");  // {"id", "reason"}

// Starting or completing an order.
Json orderPayload(const QString& orderId);
Json completeItemPayload(const QString& itemId, const std::optional<QString>& notes);
Json blockagePayload(const QString& orderId, const QString& reason);

// The readers throw MalformedOutboxEntry for a missing or mistyped member;
// the lenient ones answer an empty text instead (for telling whose an entry is).
QString orderOf(const Json& payload);
QString itemOf(const Json& payload);
std::optional<QString> notesOf(const Json& payload);
QString reasonOf(const Json& payload);
QString orderOfOrEmpty(const Json& payload);
QString itemOfOrEmpty(const Json& payload);
}  // namespace work_order_outbox

// Sends queued work-order changes through the session's work-order remote
// data source. The local rows already hold the change; nothing is recorded.
// With the database, it tells whose each entry is (the worker and tenant of
// the order it changes) and groups the entries of one order.
class WorkOrderOutboxReplayer : public OutboxReplayer {
public:
    explicit WorkOrderOutboxReplayer(std::shared_ptr<WorkOrderRemoteDatasource> remote);
    // The database must outlive every pass.
    WorkOrderOutboxReplayer(AppDatabase& database, std::shared_ptr<WorkOrderRemoteDatasource> remote);

    QString feature() const override { return work_order_outbox::feature; }
    QCoro::Task<QHash<qint64, OutboxEntryInfo>> describe(QList<OutboxEntryView> entries) override;
    QCoro::Task<ReplayOutcome> replay(OutboxEntryView entry) override;

private:
    AppDatabase* _db = nullptr;
    std::shared_ptr<WorkOrderRemoteDatasource> _remote;
};

}  // namespace vxgo
