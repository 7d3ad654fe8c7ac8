// What the end of a transfer means for the caller, without a network: the
// answer, or the error with its kind, status and message.

#include "core/network/http_outcome.h"

#include <gtest/gtest.h>

using namespace vxgo;
using namespace vxgo::detail;

namespace {

HttpRequest request() {
    HttpRequest r;
    r.method = QStringLiteral("GET");
    r.baseUrl = QStringLiteral("https://127.0.0.1:8443");
    r.path = QStringLiteral("/api/v1/attendance/sites/mine");
    r.connectTimeout = std::chrono::milliseconds(2000);
    r.receiveTimeout = std::chrono::milliseconds(5000);
    return r;
}

TransferOutcome answered(int status, QNetworkReply::NetworkError code = QNetworkReply::NoError) {
    TransferOutcome o;
    o.answered = true;
    o.statusAttribute = status;
    o.code = code;
    o.body = Json{{"ok", true}};
    if (code != QNetworkReply::NoError) o.errorText = QStringLiteral("transport text");
    return o;
}

TransferOutcome failed(QNetworkReply::NetworkError code, bool connected = false) {
    TransferOutcome o;
    o.code = code;
    o.connected = connected;
    o.errorText = QStringLiteral("transport text");
    return o;
}

}  // namespace

TEST(HttpOutcome, EveryEndOfATransferSettlesAsItsCallerExpects) {
    TransferOutcome timedOut;
    timedOut.abortedAs = HttpErrorKind::receiveTimeout;
    TransferOutcome refused;
    refused.refused = QStringLiteral("The path \"x\" does not begin with \"/\"");
    TransferOutcome cancelled;
    cancelled.abortedAs = HttpErrorKind::cancel;
    TransferOutcome redirected = failed(QNetworkReply::InsecureRedirectError);
    redirected.statusAttribute = 307;
    TransferOutcome noStatus = failed(QNetworkReply::NoError);
    TransferOutcome tls = failed(QNetworkReply::SslHandshakeFailedError);
    tls.tlsErrors = {QStringLiteral("self signed"), QStringLiteral("expired")};

    const struct {
        const char* name;
        TransferOutcome outcome;
        std::optional<HttpErrorKind> kind;  // none: an answer
        std::optional<int> status;
        const char* message;
    } cases[] = {
        {"200", answered(200), std::nullopt, 200, ""},
        {"204 with a transport error", answered(204, QNetworkReply::ProtocolFailure), HttpErrorKind::unknown, 204,
         "transport text"},
        {"404", answered(404, QNetworkReply::ContentNotFoundError), HttpErrorKind::badResponse, 404,
         "The service answered with status 404"},
        {"cancelled", cancelled, HttpErrorKind::cancel, std::nullopt, "The HTTP client was closed"},
        {"refused before sending", refused, HttpErrorKind::unknown, std::nullopt,
         "The path \"x\" does not begin with \"/\""},
        {"receive time-out", timedOut, HttpErrorKind::receiveTimeout, std::nullopt,
         "No complete answer within 5000 ms"},
        {"redirect to another origin", redirected, HttpErrorKind::badResponse, 307,
         "The service answered 307 with a redirect to another origin, which is not followed"},
        {"no status at all", noStatus, HttpErrorKind::unknown, std::nullopt, "The answer carried no HTTP status"},
        {"refused connection", failed(QNetworkReply::ConnectionRefusedError), HttpErrorKind::connectionError,
         std::nullopt, "transport text"},
        {"transport time-out before connecting", failed(QNetworkReply::TimeoutError), HttpErrorKind::connectionTimeout,
         std::nullopt, "transport text"},
        {"transport time-out after connecting", failed(QNetworkReply::TimeoutError, true),
         HttpErrorKind::receiveTimeout, std::nullopt, "transport text"},
        {"certificate refused", tls, HttpErrorKind::connectionError, std::nullopt,
         "The service's TLS certificate was refused: self signed; expired"},
        {"another transport failure", failed(QNetworkReply::ProtocolUnknownError), HttpErrorKind::unknown,
         std::nullopt, "transport text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto settled = settle(c.outcome, request());
        if (!c.kind) {
            ASSERT_TRUE(std::holds_alternative<HttpResponse>(settled));
            EXPECT_EQ(std::get<HttpResponse>(settled).statusCode, *c.status);
            EXPECT_EQ(std::get<HttpResponse>(settled).body, Json({{"ok", true}}));
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<HttpRequestError>(settled));
        const auto& error = std::get<HttpRequestError>(settled);
        EXPECT_EQ(error.kind(), *c.kind);
        EXPECT_EQ(error.statusCode(), c.status);
        EXPECT_EQ(error.message(), QString::fromUtf8(c.message));
        EXPECT_EQ(error.request().path, request().path);
        if (c.status && *c.status >= 200) {
            EXPECT_TRUE(error.response().has_value());
        }
    }
}
