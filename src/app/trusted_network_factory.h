#pragma once

#include <QQmlNetworkAccessManagerFactory>
#include <QSslConfiguration>

#include <optional>

namespace vxgo {

// Network images shown by QML (the tenant's logo) are fetched with the same
// trust as the service client: the system's roots plus the CA-file setting.
// Certificate errors are never ignored.
class TrustedNetworkFactory : public QQmlNetworkAccessManagerFactory {
public:
    explicit TrustedNetworkFactory(std::optional<QString> caFile);
    QNetworkAccessManager* create(QObject* parent) override;

private:
    QSslConfiguration _ssl;
};

}  // namespace vxgo
