#pragma once

#include <QQmlNetworkAccessManagerFactory>
#include <QSslConfiguration>

#include <mutex>
#include <optional>

namespace vxgo {

// Network images shown by QML (the tenant's logo) are fetched with the same
// trust as the service client: the system's roots plus the CA-file setting.
// Certificate errors are never ignored. The trust is put together on the
// first image fetched, on the engine's image thread: loading the TLS
// back-end and reading the system's store are not needed before then.
class TrustedNetworkFactory : public QQmlNetworkAccessManagerFactory {
public:
    explicit TrustedNetworkFactory(std::optional<QString> caFile);
    QNetworkAccessManager* create(QObject* parent) override;

    // What every manager's requests carry; put together on the first call.
    const QSslConfiguration& configuration();

private:
    std::optional<QString> _caFile;
    // The engine may ask for managers from its loader threads.
    std::once_flag _once;
    // Empty until then: even a default-built configuration loads the back-end.
    std::optional<QSslConfiguration> _ssl;
};

}  // namespace vxgo
