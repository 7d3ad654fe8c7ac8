/*
 * Supplies QML's image loading with network managers that put one shared TLS configuration on
 * every request. create() gets it from configuration(), which assembles it once, and the new
 * manager keeps its own copy.
 */
#include "app/trusted_network_factory.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSslCertificate>

namespace vxgo {

namespace {

class TrustedNetworkAccessManager : public QNetworkAccessManager {
public:
    TrustedNetworkAccessManager(QSslConfiguration ssl, QObject* parent)
        : QNetworkAccessManager(parent), _ssl(std::move(ssl)) {}

protected:
    // The manager's gets, posts and other operations all pass through here, so this one override
    // covers them. The request is const, hence the copy; a TLS configuration already set on it is
    // replaced.
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override {
        QNetworkRequest trusted(request);
        trusted.setSslConfiguration(_ssl);
        return QNetworkAccessManager::createRequest(op, trusted, data);
    }

private:
    QSslConfiguration _ssl;
};

}  // namespace

TrustedNetworkFactory::TrustedNetworkFactory(std::optional<QString> caFile) : _caFile(std::move(caFile)) {}

const QSslConfiguration& TrustedNetworkFactory::configuration() {
    // Concurrent first callers wait here until one has filled _ssl; it is not written again, so
    // the returned reference can be read without a lock.
    std::call_once(_once, [this] {
        auto ssl = QSslConfiguration::defaultConfiguration();
        if (_caFile) {
            // The default list is empty where Qt loads the system's roots on
            // demand, and setting a list ends that: the system's are read.
            ssl.setCaCertificates(QSslConfiguration::systemCaCertificates() +
                                  QSslCertificate::fromPath(*_caFile, QSsl::Pem));
        }
        _ssl = std::move(ssl);
    });
    return *_ssl;
}

QNetworkAccessManager* TrustedNetworkFactory::create(QObject* parent) {
    return new TrustedNetworkAccessManager(configuration(), parent);
}

}  // namespace vxgo
