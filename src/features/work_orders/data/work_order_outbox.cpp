/*
 * Builds and reads the JSON payloads of queued work-order changes and replays those entries
 * against the remote data source. Builders and readers share one set of key constants, so both
 * sides agree on the member names. Describing entries goes from item to order to owner through the
 * local tables, in one transaction; replaying picks a remote call by operation name. Replay uses
 * the strict readers, since a bad payload must stop the send, while describing uses the lenient
 * ones, so that one bad entry doesn't keep the others from being described.
 */
#include "features/work_orders/data/work_order_outbox.h"

#include "core/database/app_database.h"
#include "features/work_orders/data/work_order_tables.h"
#include "features/work_orders/data/work_order_remote_datasource.h"

namespace vxgo {

namespace work_order_outbox {

namespace {
constexpr const char* kOrder = "id";
constexpr const char* kItem = "item_id";
constexpr const char* kNotes = "notes";
constexpr const char* kReason = "reason";

// A missing key, a null and a number all read as empty, just like a stored empty string;
// describeEntries takes that to mean the entry names no record.
QString textOrEmpty(const Json& payload, const char* key) {
    const auto it = payload.find(key);
    return it != payload.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}
}  // namespace

Json orderPayload(const QString& orderId) {
    Json payload = Json::object();
    payload[kOrder] = orderId.toStdString();
    return payload;
}

Json completeItemPayload(const QString& itemId, const std::optional<QString>& notes) {
    Json payload = Json::object();
    payload[kItem] = itemId.toStdString();
    // Without notes the key is still written, as null: item wo1-i1 gives {"item_id": "wo1-i1",
    // "notes": null}. Notes that are present but empty stay "", a different value.
    payload[kNotes] = notes ? Json(notes->toStdString()) : Json(nullptr);
    return payload;
}

Json blockagePayload(const QString& orderId, const QString& reason) {
    // Starts from the order payload so that the order's id sits under the same key, where
    // orderOfOrEmpty looks for it.
    Json payload = orderPayload(orderId);
    payload[kReason] = reason.toStdString();
    return payload;
}

QString orderOf(const Json& payload) { return outbox_payload::requiredText(payload, kOrder); }
QString itemOf(const Json& payload) { return outbox_payload::requiredText(payload, kItem); }
std::optional<QString> notesOf(const Json& payload) { return outbox_payload::optionalText(payload, kNotes); }
QString reasonOf(const Json& payload) { return outbox_payload::requiredText(payload, kReason); }
QString orderOfOrEmpty(const Json& payload) { return textOrEmpty(payload, kOrder); }
QString itemOfOrEmpty(const Json& payload) { return textOrEmpty(payload, kItem); }

}  // namespace work_order_outbox

namespace {


// Gives a remote call, which yields no value, the outcome replay has to answer. The task is taken
// by value so that this coroutine's frame owns it while waiting; if the call throws, Replayed is
// not reached and the exception passes on.
QCoro::Task<ReplayOutcome> send(QCoro::Task<> sending) {
    co_await sending;
    co_return Replayed{};
}


// Ids without a local row are absent from these maps, so a lookup has to allow for a miss.
struct Rows {
    QHash<QString, QString> orderOfItem;  // item id → order id
    QHash<QString, OutboxOwner> ownerOfOrder;
};

// Three ids give "id" IN (?, ?, ?) with the ids bound in list order. An empty list would give IN
// (), which is why readRows checks for that before each call.
Predicate idIn(const QStringList& ids) {
    Predicate in{"\"id\" IN (", {}};
    for (qsizetype i = 0; i < ids.size(); ++i) {
        in.sql += i ? ", ?" : "?";
        in.args.emplace_back(ids[i]);
    }
    in.sql += ")";
    return in;
}

// Items are read before orders because their rows name further orders whose owners are needed.
Rows readRows(SqlConnection& c, const QStringList& orderIds, const QStringList& itemIds) {
    Rows rows;
    QStringList orders = orderIds;
    if (!itemIds.isEmpty()) {
        for (const auto& item : TableOps<WorkOrderItemsTable>{c}.select(idIn(itemIds))) {
            rows.orderOfItem.insert(item.id, item.workOrderId);
            orders.append(item.workOrderId);
        }
    }
    // Several entries often concern one order: order A plus two items of A gives A, A, A, and one
    // A is left to query.
    orders.removeDuplicates();
    if (!orders.isEmpty())
        for (const auto& order : TableOps<WorkOrdersTable>{c}.select(idIn(orders)))
            rows.ownerOfOrder.insert(order.id, OutboxOwner{order.assignedToId, order.tenantId});
    return rows;
}

// (A job built in an ordinary function: see "Coroutines and GCC 12" in the
// README.)
QCoro::Task<Rows> lookUp(AppDatabase& db, QStringList orderIds, QStringList itemIds) {
    // The job owns its lists, as this function's parameters are gone once it has returned the
    // task.
    return db.transaction([orderIds = std::move(orderIds), itemIds = std::move(itemIds)](SqlConnection& c) {
        return readRows(c, orderIds, itemIds);
    });
}

QCoro::Task<QHash<qint64, OutboxEntryInfo>> describeEntries(AppDatabase& db, QList<OutboxEntryView> entries) {
    QStringList orderIds, itemIds;
    for (const auto& entry : entries) {
        // Only completeItem entries name an item; any other operation, even an unknown one, is
        // looked up by its order id.
        if (entry.operation == work_order_outbox::completeItem) {
            if (auto item = work_order_outbox::itemOfOrEmpty(entry.payload); !item.isEmpty()) itemIds.append(item);
        } else if (auto order = work_order_outbox::orderOfOrEmpty(entry.payload); !order.isEmpty()) {
            orderIds.append(order);
        }
    }
    QHash<qint64, OutboxEntryInfo> infos;
    // With no ids to look up, the answer is an empty map and no transaction is opened.
    if (orderIds.isEmpty() && itemIds.isEmpty()) co_return infos;
    itemIds.removeDuplicates();
    auto lookingUp = lookUp(db, std::move(orderIds), std::move(itemIds));
    const Rows rows = co_await lookingUp;
    for (const auto& entry : entries) {
        QString order;
        if (entry.operation == work_order_outbox::completeItem) {
            const QString item = work_order_outbox::itemOfOrEmpty(entry.payload);
            if (item.isEmpty()) continue;
            order = rows.orderOfItem.value(item);
            if (order.isEmpty()) {
                // The item has no local row, so its order and owner can't be told. The prefixed
                // item id still groups the entries of that item and keeps them apart from plain
                // order ids.
                infos.insert(entry.id, OutboxEntryInfo{std::nullopt, QStringLiteral("item:") + item});
                continue;
            }
        } else {
            order = work_order_outbox::orderOfOrEmpty(entry.payload);
            if (order.isEmpty()) continue;
        }
        OutboxEntryInfo info;
        // The record is set even if the order has no local row; in that case just the owner stays
        // unset.
        info.record = order;
        if (const auto it = rows.ownerOfOrder.constFind(order); it != rows.ownerOfOrder.constEnd()) info.owner = *it;
        infos.insert(entry.id, info);
    }
    co_return infos;
}

}  // namespace

WorkOrderOutboxReplayer::WorkOrderOutboxReplayer(std::shared_ptr<WorkOrderRemoteDatasource> remote)
    : _remote(std::move(remote)) {}

WorkOrderOutboxReplayer::WorkOrderOutboxReplayer(AppDatabase& database, std::shared_ptr<WorkOrderRemoteDatasource> remote)
    : _db(&database), _remote(std::move(remote)) {}

QCoro::Task<QHash<qint64, OutboxEntryInfo>> WorkOrderOutboxReplayer::describe(QList<OutboxEntryView> entries) {
    if (!_db) return OutboxReplayer::describe(std::move(entries));
    return describeEntries(*_db, std::move(entries));
}

// The payload is read before anything is sent, so a malformed entry never
// reaches the service half-read.
QCoro::Task<ReplayOutcome> WorkOrderOutboxReplayer::replay(OutboxEntryView entry) {
    namespace op = work_order_outbox;
    // This is an ordinary function, not a coroutine, so a MalformedOutboxEntry from a reader is
    // thrown straight to the caller instead of through the returned task.
    const Json& payload = entry.payload;
    if (entry.operation == op::start) return send(_remote->startOrder(op::orderOf(payload)));
    if (entry.operation == op::completeItem) {
        // Read into a local first, because the order in which two call arguments are evaluated is
        // unspecified.
        QString itemId = op::itemOf(payload);
        return send(_remote->completeItem(std::move(itemId), op::notesOf(payload)));
    }
    if (entry.operation == op::completeOrder) return send(_remote->completeOrder(op::orderOf(payload)));
    if (entry.operation == op::reportBlockage) {
        QString id = op::orderOf(payload);
        return send(_remote->reportBlockage(std::move(id), op::reasonOf(payload)));
    }
    return nothingToSend();
}

}  // namespace vxgo
