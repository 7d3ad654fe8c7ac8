/*
 * Builds three chains for sites, check-in points and attendance, each running from data sources
 * through a repository and use cases to its machines. Local sources share one database and remote
 * ones share one service client. The result is a plain struct of shared pointers, which the caller
 * keeps and later closes.
 */
#include "features/attendance/attendance_stack.h"

#include "core/platform/clock.h"
#include "features/attendance/data/attendance_repository_impl.h"
#include "features/attendance/data/site_repository_impl.h"
#include "features/attendance/presentation/attendance_bloc.h"
#include "features/attendance/presentation/site_bloc.h"

namespace vxgo {

AttendanceStack buildAttendanceStack(AppDatabase& database, std::shared_ptr<HttpClient> serviceClient,
                                     QString tenantId, std::shared_ptr<const Clock> clock) {
    // Resolved before anything is built, so the local data source and the repository below share
    // one clock.
    if (!clock) clock = std::make_shared<SystemClock>();
    AttendanceStack s;

    auto siteRemote = std::make_shared<SiteRemoteDatasourceImpl>(serviceClient);
    auto pointRemote = std::make_shared<CheckInPointRemoteDatasourceImpl>(serviceClient);

    // The tenant goes to the site and check-in point repositories only; the attendance chain below
    // is built without it.
    s.siteRepository = std::make_shared<SiteRepositoryImpl>(std::make_shared<SiteLocalDatasource>(database),
                                                            siteRemote, tenantId);
    s.siteUseCases = std::make_shared<SiteUseCases>(s.siteRepository);
    s.siteBloc = Bloc<SiteEvent, SiteState>::create<SiteBloc>(s.siteUseCases);

    s.checkInPointRepository = std::make_shared<CheckInPointRepositoryImpl>(
        std::make_shared<CheckInPointLocalDatasource>(database), pointRemote, tenantId);
    s.checkInPointUseCases = std::make_shared<CheckInPointUseCases>(s.checkInPointRepository);
    s.checkInPointBloc = Bloc<CheckInPointEvent, CheckInPointState>::create<CheckInPointBloc>(s.checkInPointUseCases);

    s.attendanceRemote = std::make_shared<AttendanceRemoteDatasourceImpl>(serviceClient);
    s.attendanceLocal = std::make_shared<AttendanceLocalDatasource>(database, clock);
    s.attendanceRepository = std::make_shared<AttendanceRepositoryImpl>(
        s.attendanceLocal, s.attendanceRemote, AttendanceRepositoryImpl::randomUuid, clock);
    s.attendanceUseCases = std::make_shared<AttendanceUseCases>(s.attendanceRepository);
    s.attendanceBloc = Bloc<AttendanceEvent, AttendanceState>::create<AttendanceBloc>(s.attendanceUseCases);
    // History runs on the same use cases as attendanceBloc, so both machines reach one repository
    // and the same local records.
    s.historyBloc =
        Bloc<AttendanceHistoryEvent, AttendanceHistoryState>::create<AttendanceHistoryBloc>(s.attendanceUseCases);
    return s;
}

// The checks let a default-constructed or partly filled stack be closed. The pointers are not
// reset, so a second call reaches the same machines again.
void AttendanceStack::close() {
    if (siteBloc) siteBloc->close();
    if (checkInPointBloc) checkInPointBloc->close();
    if (attendanceBloc) attendanceBloc->close();
    if (historyBloc) historyBloc->close();
}

}  // namespace vxgo
