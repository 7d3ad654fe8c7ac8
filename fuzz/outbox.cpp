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
// What a worker is paid by must hold for every input, or the harness aborts:
// a malformed entry is never sent, nor deleted by the engine; an entry is
// sent at most once (an operation nobody sends is done with nothing sent),
// and one the engine sent is deleted.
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
#include "features/attendance/data/attendance_tables.h"
#include "features/work_orders/data/work_order_outbox.h"
#include "features/work_orders/data/work_order_remote_datasource.h"
#include "features/work_orders/data/work_order_tables.h"
#include "support/fuzz_support.h"

#include <QDateTime>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

const QString kUser = QStringLiteral("7");
const QString kTenant = QStringLiteral("1");

// Changes sent to the service so far (reads are not counted).
int sent = 0;

// Ends the run when a rule above is broken: the fuzzer keeps the input.
void require(bool holds, const char* rule) {
    if (holds) return;
    std::fprintf(stderr, "outbox harness: %s\n", rule);
    std::abort();
}

// A service that accepts everything at once.
class AcceptingAttendance : public vxgo::AttendanceRemoteDatasource {
public:
    QCoro::Task<QString> checkIn(vxgo::Json) override {
        ++sent;
        co_return QStringLiteral("501");
    }
    QCoro::Task<vxgo::FaceCheckInResult> checkInWithFace(vxgo::Json) override {
        ++sent;
        co_return vxgo::FaceCheckInResult{QStringLiteral("501"), true, 0.9};
    }
    QCoro::Task<> checkOut(QDateTime, QString) override {
        ++sent;
        co_return;
    }
    QCoro::Task<std::vector<vxgo::Json>> getMyRecords(QDateTime, QDateTime, int) override { co_return {}; }
};

class AcceptingWorkOrders : public vxgo::WorkOrderRemoteDatasource {
public:
    QCoro::Task<QList<vxgo::WorkOrder>> getMyOrders(QString, QString) override { co_return {}; }
    QCoro::Task<> startOrder(QString) override {
        ++sent;
        co_return;
    }
    QCoro::Task<> completeItem(QString, std::optional<QString>) override {
        ++sent;
        co_return;
    }
    QCoro::Task<> completeOrder(QString) override {
        ++sent;
        co_return;
    }
    QCoro::Task<> reportBlockage(QString, QString) override {
        ++sent;
        co_return;
    }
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
        (void)vxgo::waitFor(db.table<vxgo::AttendanceRecordsTable>().insert(row));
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
    (void)vxgo::waitFor(db.table<vxgo::WorkOrdersTable>().insert(order));
    vxgo::WorkOrderItemsTableCompanion item;
    item.id = QStringLiteral("i1");
    item.workOrderId = QStringLiteral("w1");
    item.tenantId = kTenant;
    item.description = QStringLiteral("Panel");
    item.quantity = qint64(1);
    item.status = QStringLiteral("pending");
    item.notes = std::optional<QString>();
    (void)vxgo::waitFor(db.table<vxgo::WorkOrderItemsTable>().insert(item));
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

// How the entry fared when its replayer was called directly.
enum class Direct { unread, malformed, waits, refused, replayed, replayedUnsent };

// The entry through the engine: queued, sent in a pass, then cleared away.
void runEnginePass(const Kind& kind, const QString& payload, Direct direct) {
    auto& w = world();
    vxgo::OutboxTableCompanion entry;
    entry.feature = kind.first;
    entry.operation = kind.second;
    entry.payload = payload;
    entry.createdAt = QDateTime::currentDateTime();
    const qint64 id = vxgo::waitFor(w.db.outboxTable.insert(entry));

    vxgo::SyncEngine::Options options;
    options.owner = vxgo::OutboxOwner{kUser, kTenant};
    auto engine = vxgo::SyncEngine::create(w.db, w.replayers, w.connectivity, options);
    sent = 0;
    vxgo::waitFor(engine->trigger());
    vxgo::waitFor(engine->dispose());
    const bool kept = vxgo::waitFor(w.db.outboxTable.count(vxgo::Predicate{"id = ?", {id}})) == 1;
    require(sent <= 1, "the engine sent an entry more than once");
    if (direct == Direct::unread || direct == Direct::malformed) {
        require(sent == 0, "the engine sent a malformed entry");
        require(kept, "the engine deleted a malformed entry unsent");
    }
    if (sent == 1) require(!kept, "the engine kept an entry it sent");

    (void)vxgo::waitFor(w.db.outboxTable.remove(vxgo::Predicate{"1", {}}));
}

// The entry through its replayer's steps as a pass takes them.
Direct replayDirectly(const Kind& kind, const QString& text) {
    const std::optional<vxgo::Json> payload = vxgo::outbox_payload::decode(text);
    if (!payload) return Direct::unread;  // the engine sets it aside unread
    std::shared_ptr<vxgo::OutboxReplayer> replayer;
    for (const auto& candidate : world().replayers)
        if (candidate->feature() == kind.first) replayer = candidate;
    if (!replayer) return Direct::waits;  // it waits for a build that knows its feature
    const vxgo::OutboxEntryView entry{1, kind.second, *payload};
    (void)vxgo::waitFor(replayer->describe({entry}));
    vxgo::waitFor(replayer->beginPass({entry}));
    sent = 0;
    Direct outcome = Direct::refused;
    try {
        const vxgo::ReplayOutcome replayed = vxgo::waitFor(replayer->replay(entry));
        if (std::holds_alternative<vxgo::NotYet>(replayed)) outcome = Direct::waits;
        else outcome = sent == 0 ? Direct::replayedUnsent : Direct::replayed;
    } catch (const vxgo::MalformedOutboxEntry&) {
        outcome = Direct::malformed;
    } catch (const vxgo::AppException&) {
    }
    require(sent <= 1, "a replayer sent one entry more than once");
    if (outcome == Direct::malformed) require(sent == 0, "a replayer sent an entry it found malformed");
    if (outcome == Direct::waits) require(sent == 0, "a replayer sent an entry that waits");
    return outcome;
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
    const Direct direct = replayDirectly(kind, payload);
    if constexpr (vxgo::fuzz::kReplaying) runEnginePass(kind, payload, direct);
    return 0;
}
