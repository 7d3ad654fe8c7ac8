#include "features/attendance/domain/attendance_use_cases.h"

namespace vxgo {

AttendanceUseCases::AttendanceUseCases(std::shared_ptr<AttendanceRepository> repository)
    : _repository(std::move(repository)) {}

QCoro::Task<Result<AttendanceRecord>> AttendanceUseCases::checkInWithGps(Site site,
                                                                         std::optional<CheckInPoint> checkInPoint,
                                                                         QString userId, QString tenantId, double lat,
                                                                         double lng,
                                                                         std::optional<QString> selfieBase64,
                                                                         std::optional<bool> livenessPassed) {
    std::optional<QString> pointId;
    if (checkInPoint) pointId = checkInPoint->id;
    if (selfieBase64)
        return _repository->checkInWithFace(std::move(pointId), livenessPassed.value_or(false),
                                            std::move(*selfieBase64), std::move(site.id), std::move(tenantId), lat,
                                            lng, std::move(userId));
    return _repository->checkIn(std::move(pointId), CheckInMethod::gps, std::move(site.id), std::move(tenantId),
                                std::move(userId), lat, lng);
}

QCoro::Task<Result<AttendanceRecord>> AttendanceUseCases::checkInWithQr(QString checkInPointId, QString siteId,
                                                                        QString tenantId, QString token,
                                                                        QString userId) {
    return _repository->checkIn(std::move(checkInPointId), CheckInMethod::qr, std::move(siteId), std::move(tenantId),
                                std::move(userId), std::nullopt, std::nullopt, std::move(token));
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
    return _repository->getHistory(std::move(from), std::move(to), std::move(userId),
                                   AttendanceRepository::kHistoryLimit);
}

}  // namespace vxgo
