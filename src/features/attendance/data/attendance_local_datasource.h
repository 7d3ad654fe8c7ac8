#pragma once

#include "core/database/app_database.h"
#include "core/network/http_types.h"
#include "features/attendance/data/attendance_tables.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>

#include <memory>
#include <optional>

namespace vxgo {

class AppDatabase;
class Clock;

// The worker's attendance records on this device, and their outbox entries.
// Each change the service has not seen is written together with its entry,
// in one transaction. Database errors (DatabaseException) pass through.
// The database must outlive it.
class AttendanceLocalDatasource {
public:
    static constexpr int kHistoryLimit = 200;

    // `clock` stamps outbox entries; the system clock when none is given.
    explicit AttendanceLocalDatasource(AppDatabase& database, std::shared_ptr<const Clock> clock = nullptr);

    // A plain insert (an existing id fails), then the row as stored.
    QCoro::Task<AttendanceRecordsTableData> insertCheckIn(AttendanceRecordsTableCompanion row);
    // What became of a stay the service holds open.
    enum class OpenStay {
        stored,      // unknown here: stored now
        openHere,    // here, open
        closedHere,  // here, closed on this device: its check-out is still on its way
    };
    // Stores a stay the service holds open and this device did not know,
    // unless a row with its id or its service id is already here. When a
    // check-in of the same user made here after it began has not reached
    // the service yet, the stay is stored closed at the earliest such
    // moment, with its "check_out" entry (closedHere).
    QCoro::Task<OpenStay> insertIfUnknown(AttendanceRecordsTableCompanion row);
    // The row and a "check_in" entry with `payload`, all or nothing; the
    // sync engine is told why it was written.
    QCoro::Task<AttendanceRecordsTableData> checkInTransaction(AttendanceRecordsTableCompanion row, Json payload,
                                                               OutboxWrite kind = OutboxWrite::sendNow);
    // One "attendance" entry.
    QCoro::Task<> addToOutbox(QString operation, Json payload);
    // Sets the check-out and clears is_synced; fails when no row has the id.
    QCoro::Task<AttendanceRecordsTableData> updateCheckOut(QDateTime checkOutAt, QString recordId);
    // updateCheckOut and a "check_out" entry {"record_id", "check_out_at"},
    // all or nothing.
    QCoro::Task<AttendanceRecordsTableData> checkOutTransaction(QDateTime checkOutAt, QString recordId);
    // The open row of the site and user; the most recent when there are
    // several.
    QCoro::Task<std::optional<AttendanceRecordsTableData>> getActiveRecord(QString siteId, QString userId);
    // The user's rows checked in between `from` and `to` (both included),
    // newest first, at most kHistoryLimit.
    QCoro::Task<QList<AttendanceRecordsTableData>> getHistory(QDateTime from, QDateTime to, QString userId);

private:
    AppDatabase& _db;
    std::shared_ptr<const Clock> _clock;
};

}  // namespace vxgo
