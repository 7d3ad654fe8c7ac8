/*
 * Turns the app's GPS and QR check-ins into the one CheckInRequest the repository takes, and
 * passes the other calls straight through. The choice made here is which repository method gets a
 * GPS check-in: a photograph sends it to checkInWithFace, otherwise it goes to checkIn. No state
 * is kept besides the repository, whose results come back unchanged.
 */
#include "features/attendance/domain/attendance_use_cases.h"

namespace vxgo {

AttendanceUseCases::AttendanceUseCases(std::shared_ptr<AttendanceRepository> repository)
    : _repository(std::move(repository)) {}

QCoro::Task<Result<AttendanceRecord>> AttendanceUseCases::checkInWithGps(GpsCheckIn request) {
    CheckInRequest checkIn;
    // The point is optional: without one the request names only the site.
    if (request.checkInPoint) checkIn.checkInPointId = std::move(request.checkInPoint->id);
    checkIn.method = CheckInMethod::gps;
    checkIn.siteId = std::move(request.site.id);
    checkIn.tenantId = std::move(request.tenantId);
    checkIn.userId = std::move(request.userId);
    checkIn.lat = request.lat;
    checkIn.lng = request.lng;
    // The photograph alone decides the path. Without it, a liveness flag in the request is not
    // passed on.
    if (!request.selfieBase64) return _repository->checkIn(std::move(checkIn));
    checkIn.selfieBase64 = std::move(request.selfieBase64);
    // An unknown liveness result counts as not passed, so a face check-in carries a definite
    // value.
    checkIn.livenessPassed = request.livenessPassed.value_or(false);
    return _repository->checkInWithFace(std::move(checkIn));
}

QCoro::Task<Result<AttendanceRecord>> AttendanceUseCases::checkInWithQr(QrCheckIn request) {
    CheckInRequest checkIn;
    checkIn.checkInPointId = std::move(request.checkInPointId);
    checkIn.method = CheckInMethod::qr;
    checkIn.siteId = std::move(request.siteId);
    checkIn.tenantId = std::move(request.tenantId);
    checkIn.userId = std::move(request.userId);
    // The token goes along unread, and no position is set for a QR check-in.
    checkIn.qrToken = std::move(request.token);
    return _repository->checkIn(std::move(checkIn));
}

QCoro::Task<Result<AttendanceRecord>> AttendanceUseCases::checkOut(QString recordId) {
    return _repository->checkOut(std::move(recordId));
}

QCoro::Task<Result<std::optional<AttendanceRecord>>> AttendanceUseCases::getActiveRecord(QString siteId,
                                                                                          QString userId) {
    return _repository->getActiveRecord(std::move(siteId), std::move(userId));
}

QCoro::Task<Result<QList<AttendanceRecord>>> AttendanceUseCases::getHistory(QDateTime from, QDateTime to,
                                                                            QString userId) {
    // The limit is passed explicitly, so callers of this method get at most what kHistoryLimit,
    // 200, asks for.
    return _repository->getHistory(std::move(from), std::move(to), std::move(userId),
                                   AttendanceRepository::kHistoryLimit);
}

}  // namespace vxgo
