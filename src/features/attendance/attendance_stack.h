#pragma once

#include <QString>

#include <memory>

namespace vxgo {

class AppDatabase;
class AttendanceBloc;
class AttendanceHistoryBloc;
class AttendanceLocalDatasource;
class AttendanceRemoteDatasource;
class AttendanceRepositoryImpl;
class AttendanceUseCases;
class CheckInPointBloc;
class CheckInPointRepositoryImpl;
class CheckInPointUseCases;
class Clock;
class HttpClient;
class SiteBloc;
class SiteRepositoryImpl;
class SiteUseCases;

// The sites, check-in points and attendance objects of one signed-in
// session, the first that the session's composition builds.
struct AttendanceStack {
    std::shared_ptr<SiteRepositoryImpl> siteRepository;
    std::shared_ptr<SiteUseCases> siteUseCases;
    std::shared_ptr<SiteBloc> siteBloc;

    std::shared_ptr<CheckInPointRepositoryImpl> checkInPointRepository;
    std::shared_ptr<CheckInPointUseCases> checkInPointUseCases;
    std::shared_ptr<CheckInPointBloc> checkInPointBloc;

    // The very object the synchronisation engine must replay through.
    std::shared_ptr<AttendanceRemoteDatasource> attendanceRemote;
    std::shared_ptr<AttendanceLocalDatasource> attendanceLocal;
    std::shared_ptr<AttendanceRepositoryImpl> attendanceRepository;
    std::shared_ptr<AttendanceUseCases> attendanceUseCases;
    std::shared_ptr<AttendanceBloc> attendanceBloc;
    std::shared_ptr<AttendanceHistoryBloc> historyBloc;

    // Closes the machines in the session's disposal order.
    void close();
};

// Builds everything on the session's service client and the process's
// database (which must outlive the stack and any refresh it started).
// `tenantId` is the session's tenant; `clock` defaults to the system clock.
// Sends no event: the caller adds SiteLoadRequested (and, for workers, the
// first AttendanceHistoryLoadRequested).
AttendanceStack buildAttendanceStack(AppDatabase& database, std::shared_ptr<HttpClient> serviceClient,
                                     QString tenantId, std::shared_ptr<const Clock> clock = nullptr);

}  // namespace vxgo
