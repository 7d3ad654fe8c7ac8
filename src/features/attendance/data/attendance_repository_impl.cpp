#include "features/attendance/data/attendance_repository_impl.h"

#include "core/error/error_mapping.h"
#include "core/network/json_read.h"
#include "core/platform/clock.h"
#include "features/attendance/data/attendance_outbox.h"
#include "features/attendance/data/attendance_record_model.h"
#include "features/attendance/data/service_open_stay.h"

#include <QSet>
#include <QUuid>

#include <algorithm>

namespace vxgo {

namespace {

using Collaborators = AttendanceRepositoryImpl::Collaborators;

// `companion`: the stored row of a check-in, every column given.
AttendanceRecordsTableCompanion companion(const QString& clientId, const CheckInRequest& a, const QDateTime& at,
                                          bool synced, std::optional<QString> remoteId,
                                          std::optional<FaceCheckInResult> face = std::nullopt) {
    AttendanceRecordsTableCompanion row;
    row.id = clientId;
    row.tenantId = a.tenantId;
    row.siteId = a.siteId;
    row.checkInPointId = a.checkInPointId;
    row.userId = a.userId;
    row.checkInAt = at;
    row.method = checkInMethodName(a.method);
    row.checkInLat = a.lat;
    row.checkInLng = a.lng;
    row.livenessPassed = face ? a.livenessPassed : std::nullopt;
    row.faceVerified = face ? face->faceVerified : std::nullopt;
    row.faceMatchScore = face ? face->faceMatchScore : std::nullopt;
    row.remoteId = std::move(remoteId);
    row.isSynced = synced;
    return row;
}

// The service refused a check-in because the worker has an open stay there:
// one made on another device, or one it accepted whose answer this device
// lost. It is taken over (see takeOverServiceOpenStay); what cannot be read
// or stored leaves things as they were. Answers what became of the stay;
// nothing when none could be read.
QCoro::Task<std::optional<AttendanceLocalDatasource::OpenStay>> adoptOpenStay(Collaborators c, CheckInRequest a) {
    try {
        auto taking = takeOverServiceOpenStay(c.remote, c.local, c.clock->now(), a.tenantId, a.userId);
        const auto open = co_await taking;
        if (open) co_return open->here;
    } catch (const AppException&) {
    } catch (const DatabaseException&) {
    } catch (const JsonTypeError&) {
    }
    co_return std::nullopt;
}

QCoro::Task<Result<AttendanceRecord>> checkInCoro(Collaborators c, CheckInRequest a) {
    const QString clientId = c.uuid();
    const QDateTime at = c.clock->now();
    const Json payload = attendance_outbox::checkInPayload(clientId, a, at);

    std::optional<QString> remoteId;
    std::exception_ptr error;
    try {
        auto request = c.remote->checkIn(payload);
        remoteId = co_await request;
    } catch (...) {
        error = std::current_exception();
    }
    if (!error) {
        auto row = companion(clientId, a, at, true, remoteId);
        auto writing = c.local->insertCheckIn(std::move(row));
        const auto stored = co_await writing;
        co_return AttendanceRecordModel::fromRow(stored);
    }
    std::optional<QString> openStay;
    OutboxWrite kept = OutboxWrite::sendNow;
    try {
        std::rethrow_exception(error);
    } catch (const AuthException& e) {
        co_return AuthFailure{e.message()};
    } catch (const NetworkException&) {
        // Offline: below.
        kept = OutboxWrite::afterNoConnection;
    } catch (const AttendanceServiceException& e) {
        if (e.status() != 409) co_return ServerFailure{e.message()};
        openStay = e.message();
    } catch (const AppException& e) {
        co_return ServerFailure{e.message()};
    }  // anything else is not ours to map and goes on to the caller
    if (openStay) {
        auto adopting = adoptOpenStay(c, a);
        // The stay the service holds open is one the worker has already
        // checked out here, and that check-out has not gone yet (it waits
        // behind a back-off, say), or one this device did not know that
        // ends where a check-in still queued here begins. Refusing would
        // tell a worker who did check out that they did not; the check-in
        // joins the queue behind the check-out instead, and goes right
        // after it.
        if (co_await adopting != AttendanceLocalDatasource::OpenStay::closedHere) co_return ServerFailure{*openStay};
    }

    // No connection (or a check-out still on its way): keep the check-in
    // here, with the very payload the engine will send later, in one
    // transaction.
    std::optional<AttendanceRecordsTableData> stored;
    std::exception_ptr storeError;
    auto row = companion(clientId, a, at, false, std::nullopt);
    try {
        auto writing = c.local->checkInTransaction(std::move(row), payload, kept);
        stored = co_await writing;
    } catch (...) {
        storeError = std::current_exception();
    }
    if (storeError) co_return CacheFailure{schemes::describe(storeError)};
    co_return AttendanceRecordModel::fromRow(*stored);
}

QCoro::Task<Result<AttendanceRecord>> checkInWithFaceCoro(Collaborators c, CheckInRequest a) {
    const QString clientId = c.uuid();
    const QDateTime at = c.clock->now();
    const Json payload = attendance_outbox::checkInPayload(clientId, a, at);

    std::optional<AttendanceRecordsTableData> stored;
    std::exception_ptr error;
    try {
        auto request = c.remote->checkInWithFace(payload);
        const FaceCheckInResult face = co_await request;
        auto writing = c.local->insertCheckIn(companion(clientId, a, at, true, face.recordId, face));
        stored = co_await writing;
    } catch (...) {
        error = std::current_exception();
    }
    if (!error) co_return AttendanceRecordModel::fromRow(*stored);

    try {
        std::rethrow_exception(error);
    } catch (const AuthException& e) {
        co_return AuthFailure{e.message()};
    } catch (const NetworkException&) {
        // Offline: below.
    } catch (const AppException& e) {
        co_return ServerFailure{e.message()};
    } catch (...) {
        co_return ServerFailure{schemes::describe(error)};
    }
    // No photograph travels through the outbox: offline, it is a plain GPS
    // check-in with a new client id and moment, queued if still offline.
    CheckInRequest gps = a;
    gps.method = CheckInMethod::gps;
    gps.selfieBase64.reset();
    gps.livenessPassed.reset();
    auto plain = checkInCoro(std::move(c), std::move(gps));
    co_return co_await plain;
}

QCoro::Task<Result<AttendanceRecord>> checkOutCoro(Collaborators c, QString recordId) {
    const QDateTime at = c.clock->now();
    std::optional<AttendanceRecordsTableData> stored;
    std::exception_ptr error;
    try {
        auto writing = c.local->checkOutTransaction(at, recordId);
        stored = co_await writing;
    } catch (...) {
        error = std::current_exception();
    }
    if (error) co_return CacheFailure{schemes::describe(error)};
    co_return AttendanceRecordModel::fromRow(*stored);
}

QCoro::Task<std::optional<AttendanceRecord>> activeRecord(std::shared_ptr<AttendanceLocalDatasource> local,
                                                          QString siteId, QString userId) {
    auto reading = local->getActiveRecord(std::move(siteId), std::move(userId));
    const auto row = co_await reading;
    if (!row) co_return std::nullopt;
    co_return AttendanceRecordModel::fromRow(*row);
}

QCoro::Task<QList<AttendanceRecord>> localHistory(std::shared_ptr<AttendanceLocalDatasource> local, QDateTime from,
                                                  QDateTime to, QString userId) {
    auto reading = local->getHistory(std::move(from), std::move(to), std::move(userId));
    const auto rows = co_await reading;
    QList<AttendanceRecord> records;
    records.reserve(rows.size());
    for (const auto& row : rows) records.append(AttendanceRecordModel::fromRow(row));
    co_return records;
}

QCoro::Task<Result<QList<AttendanceRecord>>> historyCoro(Collaborators c, QDateTime from, QDateTime to,
                                                         QString userId, int limit) {
    auto reading = guarded(schemes::local, localHistory(c.local, from, to, userId));
    const auto local = co_await reading;
    if (local.isFailure()) co_return local;

    std::optional<std::vector<Json>> answer;
    try {
        auto request = c.remote->getMyRecords(from, to, limit);
        answer = co_await request;
    } catch (const AppException&) {
        // Offline, session expired, service failing: the local list stands.
    }
    if (!answer) co_return local;

    QList<AttendanceRecord> merged;
    merged.reserve(qsizetype(answer->size()) + local.value().size());
    // The service's list already holds what it has seen; of a stay changed
    // here since (a check-out on its way, or one the worker dismissed), this
    // device's version is the newer one and stands alone.
    QSet<QString> newerHere;
    for (const auto& record : local.value())
        if (!record.isSynced && record.remoteId) newerHere.insert(*record.remoteId);
    for (const Json& json : *answer) {
        AttendanceRecord record = AttendanceRecordModel::fromJson(json);
        if (!newerHere.contains(record.id)) merged.append(std::move(record));
    }
    for (const auto& record : local.value())
        if (!record.isSynced) merged.append(record);
    std::stable_sort(merged.begin(), merged.end(),
                     [](const AttendanceRecord& a, const AttendanceRecord& b) { return a.checkInAt > b.checkInAt; });
    co_return merged;
}

}  // namespace

QString AttendanceRepositoryImpl::randomUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

AttendanceRepositoryImpl::AttendanceRepositoryImpl(std::shared_ptr<AttendanceLocalDatasource> local,
                                                   std::shared_ptr<AttendanceRemoteDatasource> remote,
                                                   UuidGenerator uuid, std::shared_ptr<const Clock> clock)
    : _c{std::move(local), std::move(remote), uuid ? std::move(uuid) : UuidGenerator(randomUuid),
         clock ? std::move(clock) : std::make_shared<SystemClock>()} {}

QCoro::Task<Result<AttendanceRecord>> AttendanceRepositoryImpl::checkIn(CheckInRequest request) {
    // A plain check-in carries no photograph, whatever the request holds.
    request.selfieBase64.reset();
    request.livenessPassed.reset();
    return checkInCoro(_c, std::move(request));
}

QCoro::Task<Result<AttendanceRecord>> AttendanceRepositoryImpl::checkInWithFace(CheckInRequest request) {
    request.method = CheckInMethod::gps;
    request.qrToken.reset();
    if (!request.livenessPassed) request.livenessPassed = false;
    return checkInWithFaceCoro(_c, std::move(request));
}

QCoro::Task<Result<AttendanceRecord>> AttendanceRepositoryImpl::checkOut(QString recordId) {
    return checkOutCoro(_c, std::move(recordId));
}

QCoro::Task<Result<std::optional<AttendanceRecord>>> AttendanceRepositoryImpl::getActiveRecord(QString siteId,
                                                                                                QString userId) {
    return guarded(schemes::local, activeRecord(_c.local, std::move(siteId), std::move(userId)));
}

QCoro::Task<Result<QList<AttendanceRecord>>> AttendanceRepositoryImpl::getHistory(QDateTime from, QDateTime to,
                                                                                  QString userId, int limit) {
    return historyCoro(_c, std::move(from), std::move(to), std::move(userId), limit);
}

}  // namespace vxgo
