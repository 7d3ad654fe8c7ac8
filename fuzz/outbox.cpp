// Queued outbox entries as the sync engine reads them back: the stored
// payload text is decoded as the engine decodes it, then each feature's
// replayer describes the entry, prepares its pass and replays it, on a real
// database with the rows the entries name. A payload of any shape must go
// out, wait, or be refused as the engine expects (a refusal of the service
// or a malformed entry); anything else would end the engine's pass.
//
// The fuzzer calls the decoder and the replayers directly, which reads the
// database but writes nothing. The corpus replay also queues each input and
// runs a real engine pass over it (some five transactions an input).
//
// Input: the first byte picks the entry's feature and operation ('0'..'7'),
// the rest is the stored payload text.

#include "core/async/wait_for.h"
#include "core/database/app_database.h"
#include "core/platform/connectivity.h"
#include "core/sync/outbox_replayer.h"
#include "core/sync/sync_engine.h"
#include "features/attendance/data/attendance_outbox.h"
#include "features/attendance/data/attendance_remote_datasource.h"
#include "features/work_orders/data/work_order_outbox.h"
#include "features/work_orders/data/work_order_remote_datasource.h"
#include "support/fuzz_support.h"

#include <QDateTime>

#include <array>
#include <utility>

namespace {

const QString kUser = QStringLiteral("7");
const QString kTenant = QStringLiteral("1");

// A service that accepts everything at once.
class AcceptingAttendance : public vxgo::AttendanceRemoteDatasource {
public:
    QCoro::Task<QString> checkIn(vxgo::Json) override { co_return QStringLiteral("501"); }
    QCoro::Task<vxgo::FaceCheckInResult> checkInWithFace(vxgo::Json) override {
        co_return vxgo::FaceCheckInResult{QStringLiteral("501"), true, 0.9};
    }
    QCoro::Task<> checkOut(QDateTime, QString) override { co_return; }
    QCoro::Task<std::vector<vxgo::Json>> getMyRecords(QDateTime, QDateTime, int) override { co_return {}; }
};

class AcceptingWorkOrders : public vxgo::WorkOrderRemoteDatasource {
public:
    QCoro::Task<QList<vxgo::WorkOrder>> getMyOrders(QString, QString) override { co_return {}; }
    QCoro::Task<> startOrder(QString) override { co_return; }
    QCoro::Task<> completeItem(QString, std::optional<QString>) override { co_return; }
    QCoro::Task<> completeOrder(QString) override { co_return; }
    QCoro::Task<> reportBlockage(QString, QString) override { co_return; }
};

// The rows the corpus's entries name: a stay the service knows ("r1"), one
// whose check-in is still queued ("r2"), and a work order with an item.
void seedRows(vxgo::AppDatabase& db) {
    const QDateTime at(QDate(2024, 5, 1), QTime(8, 0));
    for (const auto& [id, remote] : {std::pair{QStringLiteral("r1"), std::optional<QString>(QStringLiteral("501"))},
                                     std::pair{QStringLiteral("r2"), std::optional<QString>()}}) {
        vxgo::AttendanceRecordsTableCompanion row;
        row.id = id;
        row.tenantId = kTenant;
        row.siteId = QStringLiteral("15");
        row.checkInPointId = std::optional<QString>();
        row.userId = kUser;
        row.checkInAt = at;
        row.method = QStringLiteral("gps");
        row.remoteId = remote;
        row.isSynced = remote.has_value();
        (void)vxgo::waitFor(db.attendanceRecordsTable.insert(row));
    }
    vxgo::WorkOrdersTableCompanion order;
    order.id = QStringLiteral("w1");
    order.tenantId = kTenant;
    order.title = QStringLiteral("Instalación");
    order.siteId = QStringLiteral("15");
    order.assignedToId = kUser;
    order.status = QStringLiteral("pending");
    order.dueDate = at;
    order.notes = std::optional<QString>();
    order.updatedAt = at;
    (void)vxgo::waitFor(db.workOrdersTable.insert(order));
    vxgo::WorkOrderItemsTableCompanion item;
    item.id = QStringLiteral("i1");
    item.workOrderId = QStringLiteral("w1");
    item.tenantId = kTenant;
    item.description = QStringLiteral("Panel");
    item.quantity = qint64(1);
    item.status = QStringLiteral("pending");
    item.notes = std::optional<QString>();
    (void)vxgo::waitFor(db.workOrderItemsTable.insert(item));
}

struct World {
    vxgo::AppDatabase& db;
    vxgo::SyncEngine::Replayers replayers;
    std::shared_ptr<vxgo::Connectivity> connectivity;
};

World& world() {
    static World w = [] {
        auto& db = vxgo::fuzz::scratchDatabase();
        seedRows(db);
        vxgo::SyncEngine::Replayers replayers{
            std::make_shared<vxgo::AttendanceOutboxReplayer>(db, std::make_shared<AcceptingAttendance>()),
            std::make_shared<vxgo::WorkOrderOutboxReplayer>(db, std::make_shared<AcceptingWorkOrders>())};
        return World{db, std::move(replayers), std::make_shared<vxgo::FakeConnectivity>()};
    }();
    return w;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    world();
    return 0;
}

namespace {

using Kind = std::pair<QString, QString>;

// The entry through the engine: queued, sent in a pass, then cleared away.
void runEnginePass(const Kind& kind, const QString& payload) {
    auto& w = world();
    vxgo::OutboxTableCompanion entry;
    entry.feature = kind.first;
    entry.operation = kind.second;
    entry.payload = payload;
    entry.createdAt = QDateTime::currentDateTime();
    (void)vxgo::waitFor(w.db.outboxTable.insert(entry));

    vxgo::SyncEngine::Options options;
    options.owner = vxgo::OutboxOwner{kUser, kTenant};
    auto engine = vxgo::SyncEngine::create(w.db, w.replayers, w.connectivity, options);
    vxgo::waitFor(engine->trigger());
    vxgo::waitFor(engine->dispose());

    (void)vxgo::waitFor(w.db.outboxTable.remove(vxgo::Predicate{"1", {}}));
}

// The entry through its replayer's steps as a pass takes them.
void replayDirectly(const Kind& kind, const QString& text) {
    const std::optional<vxgo::Json> payload = vxgo::outbox_payload::decode(text);
    if (!payload) return;  // the engine sets it aside unread
    std::shared_ptr<vxgo::OutboxReplayer> replayer;
    for (const auto& candidate : world().replayers)
        if (candidate->feature() == kind.first) replayer = candidate;
    if (!replayer) return;  // it waits for a build that knows its feature
    const vxgo::OutboxEntryView entry{1, kind.second, *payload};
    (void)vxgo::waitFor(replayer->describe({entry}));
    vxgo::waitFor(replayer->beginPass({entry}));
    try {
        (void)vxgo::waitFor(replayer->replay(entry));
    } catch (const vxgo::MalformedOutboxEntry&) {
    } catch (const vxgo::AppException&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const std::array<Kind, 8> kinds{{
        {vxgo::attendance_outbox::feature, vxgo::attendance_outbox::checkIn},
        {vxgo::attendance_outbox::feature, vxgo::attendance_outbox::checkOut},
        {vxgo::attendance_outbox::feature, QStringLiteral("void")},
        {vxgo::work_order_outbox::feature, vxgo::work_order_outbox::start},
        {vxgo::work_order_outbox::feature, vxgo::work_order_outbox::completeItem},
        {vxgo::work_order_outbox::feature, vxgo::work_order_outbox::completeOrder},
        {vxgo::work_order_outbox::feature, vxgo::work_order_outbox::reportBlockage},
        {QStringLiteral("other"), QStringLiteral("x")},
    }};
    const Kind& kind = kinds[std::size_t((int(data[0]) - '0' + 256) % 8)];
    const QString payload = QString::fromUtf8(vxgo::fuzz::bytesOf(data + 1, size - 1));
    replayDirectly(kind, payload);
    if constexpr (vxgo::fuzz::kReplaying) runEnginePass(kind, payload);
    return 0;
}
