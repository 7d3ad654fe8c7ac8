// The trust of the window's network images: the system's roots and the CA
// file, as for the service client, seen through a real image fetched by QML.

#include "app/trusted_network_factory.h"
#include "support/loopback.h"
#include "support/qml_warnings.h"
#include "support/test_support.h"

#include <QBuffer>
#include <QNetworkAccessManager>
#include <QSslCertificate>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace vxgo;
using namespace vxgo::test;

namespace {

// A small PNG, as a tenant's logo would be served.
std::string logoPng() {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Serves the logo at /logo.png with the given certificate.
std::unique_ptr<LoopbackServer> logoServer(const std::string& certFile, const std::string& keyFile) {
    auto server = std::make_unique<LoopbackServer>(certFile, keyFile);
    server->handle("/logo.png", [png = logoPng()](const httplib::Request&, httplib::Response& response) {
        response.set_content(png, "image/png");
    });
    return server;
}

}  // namespace

TEST(TrustedNetworkFactory, AnImageLoadsOnlyFromAServerTheCaFileOrTheSystemTrusts) {
    QTemporaryDir dir;
    const auto tls = TlsMaterial::create(dir.path().toStdString());
    const auto trusted = logoServer(tls.certFile, tls.keyFile);
    const auto stranger = logoServer(tls.strangerCertFile, tls.keyFile);

    // The refused image is reported by QML; that report is what this test expects.
    const AllowQmlWarning refusal(QStringLiteral("QML Image: SSL handshake failed"));
    TrustedNetworkFactory factory(QString::fromStdString(tls.caFile));
    QQmlEngine engine;
    engine.setNetworkAccessManagerFactory(&factory);
    QQmlComponent component(&engine);
    component.setData(QByteArrayLiteral("import QtQuick\nImage { asynchronous: true; cache: false }"), QUrl());
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();

    const struct {
        const char* name;
        const LoopbackServer* server;
        bool loads;
    } cases[] = {{"signed by the CA file's authority", trusted.get(), true},
                 {"signed by an authority neither the file nor the system names", stranger.get(), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QObject> image(component.create());
        ASSERT_NE(image, nullptr);
        image->setProperty("source", QUrl(c.server->origin() + QStringLiteral("/logo.png")));
        // Image.Ready is 1, Image.Error is 3.
        ASSERT_TRUE(waitUntil([&] {
            const int status = image->property("status").toInt();
            return status == 1 || status == 3;
        }));
        EXPECT_EQ(image->property("status").toInt(), c.loads ? 1 : 3);
        if (c.loads) {
            EXPECT_EQ(image->property("sourceSize").toSize(), QSize(8, 8));
        }
    }
    // The stranger's server never saw the request: the handshake was refused.
    EXPECT_TRUE(stranger->received().empty());
    EXPECT_EQ(trusted->received().size(), 1u);
}

// The system's roots stay: a logo on a public host is still checked against
// them (no public host is reachable here, so this one looks at the roots).
TEST(TrustedNetworkFactory, ACaFileAddsToTheSystemsRootsAndReplacesNone) {
    QTemporaryDir dir;
    const auto tls = TlsMaterial::create(dir.path().toStdString());
    const auto file = QSslCertificate::fromPath(QString::fromStdString(tls.caFile), QSsl::Pem);
    ASSERT_FALSE(file.isEmpty());
    const auto system = QSslConfiguration::systemCaCertificates();

    TrustedNetworkFactory factory(QString::fromStdString(tls.caFile));
    const auto roots = factory.configuration().caCertificates();
    EXPECT_TRUE(roots.contains(file.first()));
    EXPECT_EQ(roots.size(), system.size() + file.size());
    for (const auto& root : system) EXPECT_TRUE(roots.contains(root));

    std::unique_ptr<QNetworkAccessManager> manager(factory.create(nullptr));
    EXPECT_NE(manager, nullptr);
}
