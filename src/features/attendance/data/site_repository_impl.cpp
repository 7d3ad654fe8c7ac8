/*
 * Serves sites and check-in points from the local store first and from the service second. Each
 * cache-first read hands readCacheFirst two closures, one reading stored rows and one that
 * fetches, stores and returns the fetched values, along with the member that keeps track of
 * background refreshes. refreshSites passes over the stored copy and goes straight to the fetch.
 * The tenant is fixed at construction and goes into every read and fetch.
 */
#include "features/attendance/data/site_repository_impl.h"

#include "core/error/error_mapping.h"
#include "features/attendance/data/site_model.h"

namespace vxgo {

namespace {

// Static coroutines taking everything by value: they may outlive the
// repository that started them.
QCoro::Task<QList<Site>> fetchAndStoreSites(std::shared_ptr<SiteLocalDatasource> local,
                                            std::shared_ptr<SiteRemoteDatasource> remote, QString tenantId) {
    auto request = remote->getSites(tenantId);
    QList<Site> sites = co_await request;
    QList<SitesTableCompanion> rows;
    rows.reserve(sites.size());
    for (const auto& site : sites) rows.append(SiteModel::toCompanion(site));
    // Storing comes after the whole answer has been converted, so a failed request or a malformed
    // list leaves the stored rows untouched. The tenant goes beside the rows because an empty
    // answer has no row to name it.
    auto storing = local->replaceAll(tenantId, std::move(rows));
    co_await storing;
    // These are the values as fetched, not read back from the store. If storing throws, the caller
    // gets that error instead of the list.
    co_return sites;
}

QCoro::Task<QList<Site>> readSites(std::shared_ptr<SiteLocalDatasource> local, QString tenantId) {
    auto reading = local->getAll(tenantId);
    const auto rows = co_await reading;
    QList<Site> sites;
    sites.reserve(rows.size());
    for (const auto& row : rows) sites.append(SiteModel::fromRow(row));
    co_return sites;
}

QCoro::Task<QList<CheckInPoint>> fetchAndStorePoints(std::shared_ptr<CheckInPointLocalDatasource> local,
                                                     std::shared_ptr<CheckInPointRemoteDatasource> remote,
                                                     QString siteId, QString tenantId) {
    auto request = remote->getBySite(siteId, tenantId);
    QList<CheckInPoint> points = co_await request;
    QList<CheckInPointsTableCompanion> rows;
    rows.reserve(points.size());
    for (const auto& point : points) rows.append(CheckInPointModel::toCompanion(point));
    // Unlike replaceAll for sites, this call gets the rows alone, with no site or tenant beside
    // them, so an empty answer gives it nothing to act on.
    auto storing = local->upsertAll(std::move(rows));
    co_await storing;
    co_return points;
}

QCoro::Task<QList<CheckInPoint>> readPoints(std::shared_ptr<CheckInPointLocalDatasource> local, QString siteId,
                                            QString tenantId) {
    auto reading = local->getBySite(siteId, tenantId);
    const auto rows = co_await reading;
    QList<CheckInPoint> points;
    points.reserve(rows.size());
    for (const auto& row : rows) points.append(CheckInPointModel::fromRow(row));
    co_return points;
}

}  // namespace

SiteRepositoryImpl::SiteRepositoryImpl(std::shared_ptr<SiteLocalDatasource> local,
                                       std::shared_ptr<SiteRemoteDatasource> remote, QString tenantId)
    : _local(std::move(local)), _remote(std::move(remote)), _tenantId(std::move(tenantId)) {}

QCoro::Task<Result<QList<Site>>> SiteRepositoryImpl::getSites() {
    CacheFirstRead<Site> read;
    // The closures capture copies and not `this`, since a refresh may run after the repository is
    // gone. They are plain lambdas that pass those copies on to a coroutine, so a suspended task
    // does not depend on the lambda still existing.
    read.readStore = [local = _local, tenantId = _tenantId] { return readSites(local, tenantId); };
    read.fetchAndStore = [local = _local, remote = _remote, tenantId = _tenantId] {
        return fetchAndStoreSites(local, remote, tenantId);
    };
    // Sites differ from points here: a failed read of the local copy is a
    // failure only when it is an AppException; anything else is a fault
    // that reaches the caller.
    read.storeErrors = schemes::serverOnly;
    return readCacheFirst(std::move(read), _refreshes);
}

QCoro::Task<Result<QList<Site>>> SiteRepositoryImpl::refreshSites() {
    // A QCoro task starts when it is created, so the fetch is already under way when guarded()
    // receives it. An exception thrown that early is kept in the task and comes out when the task
    // is awaited.
    return guarded(schemes::catchAll<ServerFailure>, fetchAndStoreSites(_local, _remote, _tenantId));
}

CheckInPointRepositoryImpl::CheckInPointRepositoryImpl(std::shared_ptr<CheckInPointLocalDatasource> local,
                                                       std::shared_ptr<CheckInPointRemoteDatasource> remote,
                                                       QString tenantId)
    : _local(std::move(local)), _remote(std::move(remote)), _tenantId(std::move(tenantId)) {}

QCoro::Task<Result<QList<CheckInPoint>>> CheckInPointRepositoryImpl::getBySite(QString siteId) {
    CacheFirstRead<CheckInPoint> read;
    // The site id is captured by both closures, so the stored read and the fetch concern the same
    // site.
    read.readStore = [local = _local, siteId, tenantId = _tenantId] { return readPoints(local, siteId, tenantId); };
    read.fetchAndStore = [local = _local, remote = _remote, siteId, tenantId = _tenantId] {
        return fetchAndStorePoints(local, remote, siteId, tenantId);
    };
    return readCacheFirst(std::move(read), _refreshes);
}

}  // namespace vxgo
