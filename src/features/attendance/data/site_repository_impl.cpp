#include "features/attendance/data/site_repository_impl.h"

#include "core/error/error_mapping.h"
#include "features/attendance/data/site_model.h"

namespace vxgo {

namespace {

// Keeps a count of running background work for as long as it lives.
struct RunningMark {
    std::shared_ptr<int> count;
    explicit RunningMark(std::shared_ptr<int> c) : count(std::move(c)) { ++*count; }
    ~RunningMark() { --*count; }
    RunningMark(const RunningMark&) = delete;
    RunningMark& operator=(const RunningMark&) = delete;
};

// Static coroutines taking everything by value: they may outlive the
// repository that started them.
QCoro::Task<QList<Site>> fetchAndStoreSites(std::shared_ptr<SiteLocalDatasource> local,
                                            std::shared_ptr<SiteRemoteDatasource> remote, QString tenantId) {
    auto request = remote->getSites(tenantId);
    QList<Site> sites = co_await request;
    QList<SitesTableCompanion> rows;
    rows.reserve(sites.size());
    for (const auto& site : sites) rows.append(SiteModel::toCompanion(site));
    auto storing = local->replaceAll(tenantId, std::move(rows));
    co_await storing;
    co_return sites;
}

QCoro::Task<Result<QList<Site>>> refresh(std::shared_ptr<SiteLocalDatasource> local,
                                         std::shared_ptr<SiteRemoteDatasource> remote, QString tenantId) {
    auto guardedFetch = guarded(schemes::catchAll<ServerFailure>,
                                fetchAndStoreSites(std::move(local), std::move(remote), std::move(tenantId)));
    co_return co_await guardedFetch;
}

QCoro::Task<> refreshInBackground(std::shared_ptr<SiteLocalDatasource> local,
                                  std::shared_ptr<SiteRemoteDatasource> remote, QString tenantId,
                                  std::shared_ptr<int> running) {
    RunningMark mark(std::move(running));
    auto refreshing = refresh(std::move(local), std::move(remote), std::move(tenantId));
    co_await refreshing;  // the result is dropped
}

QCoro::Task<Result<QList<Site>>> getSitesCoro(std::shared_ptr<SiteLocalDatasource> local,
                                              std::shared_ptr<SiteRemoteDatasource> remote, QString tenantId,
                                              std::shared_ptr<int> running) {
    QList<SitesTableData> rows;
    std::exception_ptr error;
    try {
        auto reading = local->getAll(tenantId);
        rows = co_await reading;
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        if (auto failure = schemes::serverOnly(error)) co_return std::move(*failure);
        std::rethrow_exception(error);
    }
    if (rows.isEmpty()) {
        auto refreshing = refresh(std::move(local), std::move(remote), std::move(tenantId));
        co_return co_await refreshing;
    }

    refreshInBackground(local, remote, tenantId, std::move(running));  // not awaited
    QList<Site> sites;
    sites.reserve(rows.size());
    for (const auto& row : rows) sites.append(SiteModel::fromRow(row));
    co_return sites;
}

// ---- check-in points ---------------------------------------------------------

QCoro::Task<QList<CheckInPoint>> fetchAndStorePoints(std::shared_ptr<CheckInPointLocalDatasource> local,
                                                     std::shared_ptr<CheckInPointRemoteDatasource> remote,
                                                     QString siteId, QString tenantId) {
    auto request = remote->getBySite(siteId, tenantId);
    QList<CheckInPoint> points = co_await request;
    QList<CheckInPointsTableCompanion> rows;
    rows.reserve(points.size());
    for (const auto& point : points) rows.append(CheckInPointModel::toCompanion(point));
    auto storing = local->upsertAll(std::move(rows));
    co_await storing;
    co_return points;
}

QCoro::Task<> refreshPointsInBackground(std::shared_ptr<CheckInPointLocalDatasource> local,
                                        std::shared_ptr<CheckInPointRemoteDatasource> remote, QString siteId,
                                        QString tenantId, std::shared_ptr<int> running) {
    RunningMark mark(std::move(running));
    try {
        auto fetching = fetchAndStorePoints(std::move(local), std::move(remote), std::move(siteId), std::move(tenantId));
        co_await fetching;
    } catch (...) {
        // A background refresh has nobody to tell; the cached list stands.
    }
}

QCoro::Task<QList<CheckInPoint>> readPoints(std::shared_ptr<CheckInPointLocalDatasource> local,
                                            std::shared_ptr<CheckInPointRemoteDatasource> remote, QString siteId,
                                            QString tenantId, std::shared_ptr<int> running) {
    auto reading = local->getBySite(siteId, tenantId);
    const auto rows = co_await reading;
    if (!rows.isEmpty()) {
        refreshPointsInBackground(local, remote, siteId, tenantId, std::move(running));  // not awaited
        QList<CheckInPoint> points;
        points.reserve(rows.size());
        for (const auto& row : rows) points.append(CheckInPointModel::fromRow(row));
        co_return points;
    }
    auto fetching = fetchAndStorePoints(std::move(local), std::move(remote), std::move(siteId), std::move(tenantId));
    co_return co_await fetching;
}

}  // namespace

SiteRepositoryImpl::SiteRepositoryImpl(std::shared_ptr<SiteLocalDatasource> local,
                                       std::shared_ptr<SiteRemoteDatasource> remote, QString tenantId)
    : _local(std::move(local)), _remote(std::move(remote)), _tenantId(std::move(tenantId)) {}

QCoro::Task<Result<QList<Site>>> SiteRepositoryImpl::getSites() {
    return getSitesCoro(_local, _remote, _tenantId, _running);
}

QCoro::Task<Result<QList<Site>>> SiteRepositoryImpl::refreshSites() { return refresh(_local, _remote, _tenantId); }

CheckInPointRepositoryImpl::CheckInPointRepositoryImpl(std::shared_ptr<CheckInPointLocalDatasource> local,
                                                       std::shared_ptr<CheckInPointRemoteDatasource> remote,
                                                       QString tenantId)
    : _local(std::move(local)), _remote(std::move(remote)), _tenantId(std::move(tenantId)) {}

QCoro::Task<Result<QList<CheckInPoint>>> CheckInPointRepositoryImpl::getBySite(QString siteId) {
    return guarded(schemes::catchAll<ServerFailure>, readPoints(_local, _remote, std::move(siteId), _tenantId, _running));
}

}  // namespace vxgo
