#pragma once

// What a transfer's end means for the caller: the answer, or the one error
// the request raises, with its kind. A pure function of what the transport
// reported, tested without a network.

#include "core/network/http_types.h"

#include <QNetworkReply>
#include <QStringList>
#include <QVariant>

#include <exception>
#include <memory>
#include <optional>
#include <variant>

namespace vxgo::detail {

// How a transfer ended, handed from the network thread to the window's.
struct TransferOutcome {
    std::optional<QString> refused;  // why the request could not be sent at all
    std::optional<HttpErrorKind> abortedAs;
    bool connected = false;
    QStringList tlsErrors;
    QVariant statusAttribute;
    QNetworkReply::NetworkError code = QNetworkReply::OperationCanceledError;
    QString errorText;
    bool answered = false;
    std::optional<Json> body;
    std::shared_ptr<const QByteArray> logText;
    std::exception_ptr decodeFailure;
};

// The answer (a status of 200..299 without a transport error) or the error
// the request raises. A cancelled transfer is the caller's to tell (see the
// client), as it depends on the client's state.
std::variant<HttpResponse, HttpRequestError> settle(TransferOutcome outcome, const HttpRequest& request);

// True for the transport's own failures (no answer came).
bool isNetworkLayerError(QNetworkReply::NetworkError code);

}  // namespace vxgo::detail
