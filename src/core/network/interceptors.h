#pragma once

#include "core/async/async_mutex.h"
#include "core/network/http_client.h"
#include "core/network/logging_interceptor.h"
#include "core/network/message_area.h"

#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vxgo {

class SecureStore;
struct Settings;

namespace detail {

// Signs each request with the stored bearer token and tenant. Queued: one
// request at a time, in arrival order. What a request already names (a
// session's own client, createSessionClient; the rights look-up of a
// sign-in in progress) it keeps.
class AuthInterceptor : public Interceptor {
public:
    explicit AuthInterceptor(std::shared_ptr<SecureStore> store);
    QCoro::Task<HttpRequest> onRequest(HttpRequest request) override;

private:
    std::shared_ptr<SecureStore> _store;
    AsyncMutex _queue;
};

// Calls back on every answer with status 401, with the request as it was
// sent (its credentials tell whose session the answer ends).
class UnauthorizedInterceptor : public Interceptor {
public:
    explicit UnauthorizedInterceptor(std::function<void(const HttpRequest&)> onUnauthorized);
    QCoro::Task<> onError(const HttpRequestError& error) override;

private:
    std::function<void(const HttpRequest&)> _onUnauthorized;
};

// Shows every failure but a 401 as a copyable message in the application's
// message area.
class ErrorToastInterceptor : public Interceptor {
public:
    static constexpr int kFontSize = 12;
    static constexpr std::chrono::seconds kDisplayTime{60};
    static constexpr std::chrono::seconds kCopiedDisplayTime{2};

    ErrorToastInterceptor(std::weak_ptr<MessageArea> area, ClipboardFunction clipboard);
    QCoro::Task<> onError(const HttpRequestError& error) override;

    // The text shown for an error: path, " → ", then the status (or the
    // error kind when no answer came) and the service's message if any.
    static QString toastText(const HttpRequestError& error);

private:
    void present(const HttpRequestError& error);

    std::weak_ptr<MessageArea> _area;
    ClipboardFunction _clipboard;
};

}  // namespace detail

// How the service client is made. The defaults are the production values.
struct ServiceClientConfig {
    static constexpr std::chrono::seconds kConnectTimeout{10};
    static constexpr std::chrono::seconds kReceiveTimeout{30};

    QUrl baseUrl;
    std::optional<QString> caFile;
    std::chrono::milliseconds connectTimeout = kConnectTimeout;
    std::chrono::milliseconds receiveTimeout = kReceiveTimeout;
    LogSink log = LoggingInterceptor::standardOutput();

    static ServiceClientConfig fromSettings(const Settings& settings);
};

// A client for the service: base URL, "Content-Type: application/json", the
// time-outs, and the chain AuthInterceptor → LoggingInterceptor.
// Throws std::invalid_argument for a base URL that is not https (plain http
// is accepted for a loopback host only) or a CA file without certificates.
std::shared_ptr<HttpClient> createHttpClient(ServiceClientConfig config, std::shared_ptr<SecureStore> store);
std::shared_ptr<HttpClient> createHttpClient(const Settings& settings, std::shared_ptr<SecureStore> store);

// Inserts UnauthorizedInterceptor before the logger.
void attachUnauthorizedInterceptor(HttpClient& client, std::function<void()> onUnauthorized);
void attachUnauthorizedInterceptor(HttpClient& client, std::function<void(const HttpRequest&)> onUnauthorized);

// The bearer token a request was sent with; empty when it carried none.
QString bearerTokenOf(const HttpRequest& request);

// A client for one signed-in session, on the service client's transport and
// through its links: every request carries this session's token and tenant,
// never those of a later session (the store holds the newest), so work of a
// session that ends while a request is on its way is never credited to the
// next user.
std::shared_ptr<HttpClient> createSessionClient(const HttpClient& service, const QString& accessToken,
                                                const QString& tenantId);

// The same without the links that act for the whole session, sign-out on a
// 401 and the error message: for look-ups whose failure means nothing to the
// user and must change nothing.
std::shared_ptr<HttpClient> createQuietSessionClient(const HttpClient& service, const QString& accessToken,
                                                     const QString& tenantId);

// Inserts ErrorToastInterceptor before the logger. When the area is gone or
// not on screen, failures show nothing.
void attachErrorToastInterceptor(HttpClient& client, std::weak_ptr<MessageArea> area,
                                 ClipboardFunction clipboard);

// A client without base URL, default headers or interceptors: requests name
// absolute addresses, carry no credentials and are not logged. The CA file
// (the same setting as the service client's) is still trusted.
std::shared_ptr<HttpClient> createPlainHttpClient(std::optional<QString> caFile = std::nullopt);

}  // namespace vxgo
