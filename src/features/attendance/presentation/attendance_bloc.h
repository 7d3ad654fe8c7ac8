#pragma once

#include "core/bloc/bloc.h"
#include "features/attendance/domain/attendance_use_cases.h"

#include <memory>
#include <optional>
#include <variant>

namespace vxgo {

// ---- AttendanceBloc ----------------------------------------------------------

struct AttendanceActiveRecordRequested {
    QString siteId;
    QString userId;
    bool operator==(const AttendanceActiveRecordRequested&) const = default;
};
// The check-ins are the requests the use cases take, passed on as they are.
struct AttendanceCheckInWithGpsRequested : GpsCheckIn {
    bool operator==(const AttendanceCheckInWithGpsRequested&) const = default;
};
struct AttendanceCheckInWithQrRequested : QrCheckIn {
    bool operator==(const AttendanceCheckInWithQrRequested&) const = default;
};
struct AttendanceCheckOutRequested {
    QString recordId;  // the record's local id
    bool operator==(const AttendanceCheckOutRequested&) const = default;
};
using AttendanceEvent = std::variant<AttendanceActiveRecordRequested, AttendanceCheckInWithGpsRequested,
                                     AttendanceCheckInWithQrRequested, AttendanceCheckOutRequested>;

struct AttendanceInitial {
    bool operator==(const AttendanceInitial&) const = default;
};
struct AttendanceLoading {
    bool operator==(const AttendanceLoading&) const = default;
};
struct AttendanceLoaded {
    std::optional<AttendanceRecord> activeRecord;  // none: not checked in at the site
    bool operator==(const AttendanceLoaded&) const = default;
};
struct AttendanceSuccess {
    AttendanceRecord record;  // as stored: online or queued
    bool operator==(const AttendanceSuccess&) const = default;
};
struct AttendanceError {
    QString message;
    bool operator==(const AttendanceError&) const = default;
};
using AttendanceState =
    std::variant<AttendanceInitial, AttendanceLoading, AttendanceLoaded, AttendanceSuccess, AttendanceError>;

// The check-in screen's machine: the open record of a site, check-in by GPS
// (with or without face) or QR, and check-out.
// Create with Bloc<AttendanceEvent, AttendanceState>::create<AttendanceBloc>(useCases).
class AttendanceBloc : public Bloc<AttendanceEvent, AttendanceState> {
public:
    explicit AttendanceBloc(std::shared_ptr<AttendanceUseCases> useCases);

protected:
    QCoro::Task<> handle(AttendanceEvent event) override;
    void onHandlerError(const std::exception_ptr& error) override;

private:
    std::shared_ptr<AttendanceUseCases> _useCases;
};

// ---- AttendanceHistoryBloc ---------------------------------------------------

struct AttendanceHistoryLoadRequested {
    QString userId;
    QDateTime from;
    QDateTime to;
    bool operator==(const AttendanceHistoryLoadRequested&) const = default;
};
using AttendanceHistoryEvent = std::variant<AttendanceHistoryLoadRequested>;

struct AttendanceHistoryInitial {
    bool operator==(const AttendanceHistoryInitial&) const = default;
};
struct AttendanceHistoryLoading {
    bool operator==(const AttendanceHistoryLoading&) const = default;
};
struct AttendanceHistoryLoaded {
    QList<AttendanceRecord> records;  // newest first
    bool operator==(const AttendanceHistoryLoaded&) const = default;
};
struct AttendanceHistoryError {
    QString message;
    bool operator==(const AttendanceHistoryError&) const = default;
};
using AttendanceHistoryState = std::variant<AttendanceHistoryInitial, AttendanceHistoryLoading,
                                            AttendanceHistoryLoaded, AttendanceHistoryError>;

// The attendance home's machine: the records of a date range. Loads may
// overlap; only the newest one's outcome is announced.
// Create with Bloc<AttendanceHistoryEvent, AttendanceHistoryState>::create<AttendanceHistoryBloc>(useCases).
class AttendanceHistoryBloc : public Bloc<AttendanceHistoryEvent, AttendanceHistoryState> {
public:
    explicit AttendanceHistoryBloc(std::shared_ptr<AttendanceUseCases> useCases);

protected:
    QCoro::Task<> handle(AttendanceHistoryEvent event) override;
    void onHandlerError(const std::exception_ptr& error) override;

private:
    std::shared_ptr<AttendanceUseCases> _useCases;
    int _request = 0;  // the newest load; only it announces its outcome
};

}  // namespace vxgo
