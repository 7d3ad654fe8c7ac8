#pragma once

#include "features/attendance/domain/site.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <memory>

namespace vxgo {

class HttpClient;

// Sites of the signed-in user, from the service.
class SiteRemoteDatasource {
public:
    virtual ~SiteRemoteDatasource() = default;
    // Raises AuthException "Sesión expirada" on 401, NetworkException when
    // no answer came or the status is below 500, ServerException "Error del
    // servidor" from 500 up. A malformed list raises JsonTypeError.
    virtual QCoro::Task<QList<Site>> getSites(QString tenantId) = 0;
};

class SiteRemoteDatasourceImpl : public SiteRemoteDatasource {
public:
    explicit SiteRemoteDatasourceImpl(std::shared_ptr<HttpClient> client);
    QCoro::Task<QList<Site>> getSites(QString tenantId) override;

private:
    std::shared_ptr<HttpClient> _client;
};

// Check-in points of one site, from the service.
class CheckInPointRemoteDatasource {
public:
    virtual ~CheckInPointRemoteDatasource() = default;
    // As getSites, except that a 401 also raises NetworkException. A site id
    // that cannot be one path segment raises InvalidPathSegment.
    virtual QCoro::Task<QList<CheckInPoint>> getBySite(QString siteId, QString tenantId) = 0;
};

class CheckInPointRemoteDatasourceImpl : public CheckInPointRemoteDatasource {
public:
    explicit CheckInPointRemoteDatasourceImpl(std::shared_ptr<HttpClient> client);
    QCoro::Task<QList<CheckInPoint>> getBySite(QString siteId, QString tenantId) override;

private:
    std::shared_ptr<HttpClient> _client;
};

}  // namespace vxgo
