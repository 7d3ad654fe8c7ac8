// Servers on this machine whose certificates must not be trusted: each is
// refused before the request leaves, with a message that says why, whatever
// the CA-file setting adds.

#include "core/network/http_client.h"
#include "core/network/interceptors.h"
#include "fakes.h"
#include "support/loopback.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vxgo;
using namespace vxgo::test;

namespace {

class TlsRefusal : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        tls = TlsMaterial::create(dir.path().toStdString());
    }

    QTemporaryDir dir;
    TlsMaterial tls;
    LogCapture log;
};

TEST_F(TlsRefusal, FaultyCertificatesAreRefusedWithTheirReasonAndNothingIsSent) {
    struct Case {
        const char* name;
        std::string certFile;
        const char* reason;  // part of the message, in any case
    };
    const Case cases[] = {
        {"certificate for another host name", tls.otherHostCertFile, "host name"},
        {"self-signed certificate", tls.selfSignedCertFile, "self-signed"},
        {"expired certificate", tls.expiredCertFile, "expired"},
        {"certificate of a CA the file does not name", tls.strangerCertFile, "certificate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server(c.certFile, tls.keyFile);
        ServiceClientConfig config = testConfig(server.origin(), log);
        config.caFile = QString::fromStdString(tls.caFile);
        const auto service = createHttpClient(config, storeWith({{QStringLiteral("access_token"), QStringLiteral("t")}}));
        const auto plain = createPlainHttpClient(QString::fromStdString(tls.caFile));

        const auto expectRefused = [&](const HttpRequestError& e) {
            EXPECT_EQ(e.kind(), HttpErrorKind::connectionError);
            EXPECT_FALSE(e.response());
            EXPECT_TRUE(e.message().contains(QLatin1String("TLS certificate"), Qt::CaseInsensitive))
                << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QLatin1String(c.reason), Qt::CaseInsensitive))
                << e.message().toStdString();
        };
        expectRefused(expectFailure(service->post(QStringLiteral("/api/v1/platform-administration/auth/login"),
                                                  Json{{"username", "ana"}, {"password", "secreto"}})));
        expectRefused(expectFailure(plain->get(server.origin() + QStringLiteral("/api/v1/brand"))));
        EXPECT_TRUE(server.received().empty());
    }
    // The same CA file makes its own server trusted: it names exactly that CA.
    LoopbackServer trusted(tls.certFile, tls.keyFile);
    ServiceClientConfig config = testConfig(trusted.origin(), log);
    config.caFile = QString::fromStdString(tls.caFile);
    EXPECT_EQ(expectSuccess(createHttpClient(config, storeWith({}))->get(QStringLiteral("/api/v1/brand"))).statusCode,
              200);
}

// A CA file adds to the system's own roots, and to nothing else: a CA that
// some other part of the process added to Qt's default roots is not trusted
// by a client given a CA file (the check that only the file and the system's
// store count), while a client without one goes by that default.
TEST_F(TlsRefusal, ACaFileAddsToTheSystemRootsNotToTheProcessDefault) {
    const QList<QSslCertificate> stranger = QSslCertificate::fromPath(QString::fromStdString(tls.strangerCaFile));
    ASSERT_EQ(stranger.size(), 1);
    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    ASSERT_FALSE(QSslConfiguration::systemCaCertificates().contains(stranger.first()));
    struct Restore {
        QSslConfiguration configuration;
        ~Restore() { QSslConfiguration::setDefaultConfiguration(configuration); }
    } restore{before};
    QSslConfiguration extended = before;
    extended.setCaCertificates(before.caCertificates() + stranger);
    QSslConfiguration::setDefaultConfiguration(extended);

    LoopbackServer strangers(tls.strangerCertFile, tls.keyFile);
    LoopbackServer ours(tls.certFile, tls.keyFile);
    // Without a CA file the process default decides: the stranger is trusted.
    const auto byDefault = createPlainHttpClient();
    EXPECT_EQ(expectSuccess(byDefault->get(strangers.origin() + QStringLiteral("/api/v1/brand"))).statusCode, 200);

    const QString caFile = QString::fromStdString(tls.caFile);
    const auto plain = createPlainHttpClient(caFile);
    EXPECT_EQ(expectSuccess(plain->get(ours.origin() + QStringLiteral("/api/v1/brand"))).statusCode, 200);
    const auto refused = expectFailure(plain->get(strangers.origin() + QStringLiteral("/api/v1/brand")));
    EXPECT_EQ(refused.kind(), HttpErrorKind::connectionError);
    EXPECT_TRUE(refused.message().contains(QLatin1String("TLS certificate"), Qt::CaseInsensitive))
        << refused.message().toStdString();
    for (const LoopbackServer* server : {&ours, &strangers}) {
        ServiceClientConfig config = testConfig(server->origin(), log);
        config.caFile = caFile;
        const auto service = createHttpClient(config, storeWith({}));
        if (server == &ours) {
            EXPECT_EQ(expectSuccess(service->get(QStringLiteral("/api/v1/brand"))).statusCode, 200);
        } else {
            EXPECT_EQ(expectFailure(service->get(QStringLiteral("/api/v1/brand"))).kind(),
                      HttpErrorKind::connectionError);
        }
    }
    EXPECT_EQ(strangers.received().size(), 1u);  // only the request made without a CA file
}

// A bearer token never travels in clear text to another machine: such a
// service URL gives no client at all, with a message naming the rule.
TEST_F(TlsRefusal, PlainHttpToAnotherMachineGivesNoClient) {
    for (const char* url : {"http://api.example.com", "http://192.168.1.20:8443"}) {
        SCOPED_TRACE(url);
        ServiceClientConfig config = testConfig(QString::fromLatin1(url), log);
        try {
            createHttpClient(config, storeWith({}));
            ADD_FAILURE() << "a client was made";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find("must use https"), std::string::npos) << e.what();
        }
    }
    EXPECT_TRUE(log.text->isEmpty());
}

}  // namespace
