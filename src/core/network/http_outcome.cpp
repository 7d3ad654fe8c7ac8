/*
 * Sorts the end of a transfer into an answer or an error with its kind and text. The order of the
 * checks in settle decides: cancellation first, then a request that was refused or timed out, then
 * a received answer, and last the transport's own error code. Only that last step needs
 * kindWithoutAnswer.
 */
#include "core/network/http_outcome.h"

namespace vxgo::detail {

namespace {

// What the transport's failure means when no answer arrived.
HttpErrorKind kindWithoutAnswer(QNetworkReply::NetworkError code, bool connected) {
    switch (code) {
    case QNetworkReply::OperationCanceledError: return HttpErrorKind::cancel;
    // Qt has one code for a timeout, so whether a connection was made tells which limit ran out.
    case QNetworkReply::TimeoutError:
        return connected ? HttpErrorKind::receiveTimeout : HttpErrorKind::connectionTimeout;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::UnknownProxyError:
        return HttpErrorKind::connectionError;
    // Codes not listed, such as protocol errors, end here.
    default: return HttpErrorKind::unknown;
    }
}

QString describeTimeout(HttpErrorKind kind, const HttpRequest& r) {
    if (kind == HttpErrorKind::connectionTimeout)
        return QStringLiteral("No connection within %1 ms").arg(r.connectTimeout.count());
    return QStringLiteral("No complete answer within %1 ms").arg(r.receiveTimeout.count());
}

}  // namespace

// Relies on how Qt numbers its codes: connection errors start at 1, proxy errors at 101, and
// content errors, which come from a server's answer, at 201 with ContentAccessDenied.
bool isNetworkLayerError(QNetworkReply::NetworkError code) {
    return code > QNetworkReply::NoError && code < QNetworkReply::ContentAccessDenied;
}

std::variant<HttpResponse, HttpRequestError> settle(TransferOutcome outcome, const HttpRequest& request) {
    const auto& abortedAs = outcome.abortedAs;
    const bool hasStatus = outcome.statusAttribute.isValid();
    const int status = outcome.statusAttribute.toInt();
    const auto code = outcome.code;
    // Cancellation wins even over a complete answer, because the client sets it when it was closed
    // while the answer was on its way.
    if (abortedAs == HttpErrorKind::cancel)
        return HttpRequestError(HttpErrorKind::cancel, request, std::nullopt,
                                QStringLiteral("The HTTP client was closed"));
    if (outcome.refused) return HttpRequestError(HttpErrorKind::unknown, request, std::nullopt, *outcome.refused);
    if (abortedAs) return HttpRequestError(*abortedAs, request, std::nullopt, describeTimeout(*abortedAs, request));
    if (outcome.answered) {
        HttpResponse answer{status, std::move(outcome.body), std::move(outcome.logText)};
        if (status >= 200 && status <= 299 && code == QNetworkReply::NoError) return answer;
        // A good status with a transport error is still a failure, but the answer goes along with
        // it. A 404 passes both tests and becomes badResponse, also with its answer.
        if (status >= 200 && status <= 299)
            return HttpRequestError(HttpErrorKind::unknown, request, std::move(answer), outcome.errorText);
        return HttpRequestError(HttpErrorKind::badResponse, request, std::move(answer),
                                QStringLiteral("The service answered with status %1").arg(status));
    }
    // Without a status the same code falls through to kindWithoutAnswer, which gives unknown.
    if (hasStatus && code == QNetworkReply::InsecureRedirectError) {
        // The redirect itself is the answer: the caller sees its status.
        HttpResponse redirect{status, std::nullopt};
        return HttpRequestError(HttpErrorKind::badResponse, request, std::move(redirect),
                                QStringLiteral("The service answered %1 with a redirect to another origin, "
                                               "which is not followed")
                                    .arg(status));
    }
    if (code == QNetworkReply::NoError)
        return HttpRequestError(HttpErrorKind::unknown, request, std::nullopt,
                                QStringLiteral("The answer carried no HTTP status"));
    QString errorText = outcome.errorText;
    // The collected certificate errors say more than the general handshake text, so they replace
    // it when there are some.
    if (code == QNetworkReply::SslHandshakeFailedError && !outcome.tlsErrors.isEmpty())
        errorText = QStringLiteral("The service's TLS certificate was refused: %1")
                        .arg(outcome.tlsErrors.join(QStringLiteral("; ")));
    return HttpRequestError(kindWithoutAnswer(code, outcome.connected), request, std::nullopt, errorText);
}

}  // namespace vxgo::detail
