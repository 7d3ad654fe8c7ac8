// The trust of the window's network images: the system's roots and the CA
// file, as for the service client.

#include "app/trusted_network_factory.h"
#include "support/loopback.h"

#include <QNetworkAccessManager>
#include <QSslCertificate>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace vxgo;
using namespace vxgo::test;

TEST(TrustedNetworkFactory, ACaFileAddsToTheSystemsRootsAndReplacesNone) {
    QTemporaryDir dir;
    const auto tls = TlsMaterial::create(dir.path().toStdString());
    const auto file = QSslCertificate::fromPath(QString::fromStdString(tls.caFile), QSsl::Pem);
    ASSERT_FALSE(file.isEmpty());
    const auto system = QSslConfiguration::systemCaCertificates();

    TrustedNetworkFactory factory(QString::fromStdString(tls.caFile));
    const auto roots = factory.configuration().caCertificates();
    EXPECT_TRUE(roots.contains(file.first()));
    // A logo on a public host is still checked against the usual roots.
    EXPECT_EQ(roots.size(), system.size() + file.size());
    for (const auto& root : system) EXPECT_TRUE(roots.contains(root));

    std::unique_ptr<QNetworkAccessManager> manager(factory.create(nullptr));
    EXPECT_NE(manager, nullptr);
}
