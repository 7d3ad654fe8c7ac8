/*
 * Supplies the links that add credentials, report a 401 and show failures as toasts, and the
 * functions that build clients from them. A service client starts with the credentials link first
 * and the logging link last; the attach functions insert theirs just before the last. Session
 * clients share the service client's transport and reuse its links, with credentials given up
 * front instead of read from the store. The toast link holds its message area weakly, so an area
 * that has gone simply shows nothing.
 */
#include "core/network/interceptors.h"

#include "core/platform/secure_store.h"
#include "core/platform/settings.h"

#include <stdexcept>

namespace vxgo {

namespace detail {

AuthInterceptor::AuthInterceptor(std::shared_ptr<SecureStore> store) : _store(std::move(store)) {}

// Fills in only what the request does not name, so a header set beforehand wins over the store. A
// request naming both headers returns without waiting for the queue or reading the store.
QCoro::Task<HttpRequest> AuthInterceptor::onRequest(HttpRequest request) {
    const bool namesToken = request.headers.contains(QStringLiteral("Authorization"));
    const bool namesTenant = request.headers.contains(QStringLiteral("X-Tenant-ID"));
    if (namesToken && namesTenant) co_return request;
    // Held in a local until the coroutine ends, so the turn spans both store reads, although each
    // of them may suspend.
    auto turn = co_await _queue.lock();
    if (!namesToken)
        if (auto token = co_await _store->read(QStringLiteral("access_token")))
            request.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + *token);
    // An empty stored tenant counts as none, so no blank header is sent.
    if (!namesTenant)
        if (auto tenant = co_await _store->read(QStringLiteral("tenant_id")); tenant && !tenant->isEmpty())
            request.headers.set(QStringLiteral("X-Tenant-ID"), *tenant);
    co_return request;
}

UnauthorizedInterceptor::UnauthorizedInterceptor(std::function<void(const HttpRequest&)> onUnauthorized)
    : _onUnauthorized(std::move(onUnauthorized)) {}

QCoro::Task<> UnauthorizedInterceptor::onError(const HttpRequestError& error) {
    // statusCode() has no value when no answer came, and an empty optional never equals 401; a
    // time-out therefore does not reach the callback.
    if (error.statusCode() == 401 && _onUnauthorized) _onUnauthorized(error.request());
    co_return;
}

ErrorToastInterceptor::ErrorToastInterceptor(std::weak_ptr<MessageArea> area, ClipboardFunction clipboard)
    : _area(std::move(area)), _clipboard(std::move(clipboard)) {}

// For the path "/visits", a 422 with the body {"message": null, "error": "Too late"} gives
// "/visits → 422 · Too late". Without an answer the kind takes the status's place: "/visits →
// receiveTimeout". A body that is not an object adds nothing.
QString ErrorToastInterceptor::toastText(const HttpRequestError& error) {
    const auto& response = error.response();
    QString label = response ? QString::number(response->statusCode) : error.kindName();
    if (response && response->body && response->body->is_object()) {
        const Json& body = *response->body;
        auto member = body.find("message");
        // Only a missing or null "message" falls back to "error"; an empty string counts as
        // present and is used.
        if (member == body.end() || member->is_null()) member = body.find("error");
        if (member != body.end() && !member->is_null()) {
            // A member that is not a string is printed as JSON on one line. The replace handler
            // matters because dump() throws on invalid UTF-8 by default.
            const std::string text =
                member->is_string() ? member->get<std::string>()
                                    : member->dump(-1, ' ', false, Json::error_handler_t::replace);
            label += QStringLiteral(" · ") + QString::fromStdString(text);
        }
    }
    return error.request().path + QStringLiteral(" → ") + label;
}

QCoro::Task<> ErrorToastInterceptor::onError(const HttpRequestError& error) {
    present(error);
    co_return;
}

// Kept out of the coroutine above (see "Coroutines and GCC 12" in the README).
void ErrorToastInterceptor::present(const HttpRequestError& error) {
    // A 401 ends the session; the sign-out is what the user sees.
    if (error.statusCode() == 401) return;
    // Locked for the length of this call, so the area cannot be destroyed between the check and
    // the last show().
    const auto area = _area.lock();
    if (!area || !area->isOnScreen()) return;

    const QString text = toastText(error);
    // The action is stored in a toast that the area itself shows, so it captures the area weakly;
    // a shared pointer could keep the area alive through its own toast. The clipboard function and
    // text are copied in, so the action does not depend on this interceptor still existing. The
    // text is copied even if the area has since gone.
    auto copy = [weakArea = _area, clipboard = _clipboard, text] {
        if (clipboard) clipboard(text);
        const auto area = weakArea.lock();
        if (!area || !area->isOnScreen()) return;
        area->removeAll();
        area->show(Toast{QStringLiteral("Error copiado al portapapeles"), std::nullopt, std::nullopt,
                         kCopiedDisplayTime, false});
    };
    // A newer failure replaces the service's earlier ones; a notice on
    // screen (a check-in just recorded) keeps its turn and this one follows.
    area->remove([](const Toast& shown) { return !shown.origin.isEmpty(); });
    Toast toast{text, kFontSize, ToastAction{QStringLiteral("Copiar"), std::move(copy)}, kDisplayTime, true};
    // The origin marks this toast as a service failure: the removal above looks for it when the
    // next failure arrives.
    toast.origin = error.request().path;
    area->show(std::move(toast));
}

}  // namespace detail

namespace {

QString checkedBaseUrl(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty())
        throw std::invalid_argument(
            QStringLiteral("service URL \"%1\" is not a valid URL").arg(url.toString()).toStdString());
    // A bearer token must never travel in clear text to another machine.
    const bool secure = scheme == QLatin1String("https") ||
                        (scheme == QLatin1String("http") && isLoopbackHost(url.host()));
    if (!secure)
        throw std::invalid_argument(
            QStringLiteral("service URL \"%1\" must use https (plain http only for a loopback host)")
                .arg(url.toString())
                .toStdString());
    QUrl base = url.adjusted(QUrl::StripTrailingSlash);
    if (base.path() == QLatin1String("/")) base.setPath(QString());
    return base.toString(QUrl::FullyEncoded);
}

}  // namespace

// Takes only the URL and the CA file from the settings; the time-outs and the log keep the
// defaults of ServiceClientConfig.
ServiceClientConfig ServiceClientConfig::fromSettings(const Settings& settings) {
    ServiceClientConfig config;
    config.baseUrl = settings.serviceUrl;
    config.caFile = settings.caFile;
    return config;
}

// Throws on an unacceptable service URL before any client exists. The order of the links matters:
// requests pass the credentials link first, so the logging link sees the headers it added, and
// logging must stay last for links inserted before the last to land between the two.
std::shared_ptr<HttpClient> createHttpClient(ServiceClientConfig config, std::shared_ptr<SecureStore> store) {
    HttpClientOptions options;
    options.baseUrl = checkedBaseUrl(config.baseUrl);
    options.headers.set(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    options.connectTimeout = config.connectTimeout;
    options.receiveTimeout = config.receiveTimeout;
    options.caFile = std::move(config.caFile);
    auto client = std::make_shared<HttpClient>(std::move(options));
    client->addInterceptor(std::make_shared<detail::AuthInterceptor>(std::move(store)));
    client->addInterceptor(std::make_shared<LoggingInterceptor>(std::move(config.log)));
    return client;
}

std::shared_ptr<HttpClient> createHttpClient(const Settings& settings, std::shared_ptr<SecureStore> store) {
    return createHttpClient(ServiceClientConfig::fromSettings(settings), std::move(store));
}

void attachUnauthorizedInterceptor(HttpClient& client, std::function<void()> onUnauthorized) {
    attachUnauthorizedInterceptor(client, [onUnauthorized = std::move(onUnauthorized)](const HttpRequest&) {
        // The wrapping lambda is never empty itself, so UnauthorizedInterceptor's own check cannot
        // notice an empty callback; it is tested here instead.
        if (onUnauthorized) onUnauthorized();
    });
}

void attachUnauthorizedInterceptor(HttpClient& client, std::function<void(const HttpRequest&)> onUnauthorized) {
    client.insertInterceptorBeforeLast(
        std::make_shared<detail::UnauthorizedInterceptor>(std::move(onUnauthorized)));
}

// Undoes the prefix AuthInterceptor adds: "Bearer abc" gives "abc". A missing header or another
// scheme gives an empty string, and the prefix is matched with regard to case.
QString bearerTokenOf(const HttpRequest& request) {
    const auto value = request.headers.value(QStringLiteral("Authorization"));
    const QString prefix = QStringLiteral("Bearer ");
    if (!value || !value->startsWith(prefix)) return {};
    return value->mid(prefix.size());
}

namespace {

HttpHeaders sessionCredentials(const QString& accessToken, const QString& tenantId) {
    HttpHeaders headers;
    headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + accessToken);
    if (!tenantId.isEmpty()) headers.set(QStringLiteral("X-Tenant-ID"), tenantId);
    return headers;
}

}  // namespace

// Passes on the same link objects, not copies of them, so a 401 in this client reaches the same
// callback as one in the service client.
std::shared_ptr<HttpClient> createSessionClient(const HttpClient& service, const QString& accessToken,
                                                const QString& tenantId) {
    return service.share(sessionCredentials(accessToken, tenantId), service.interceptors());
}

// Filters its own copy of the chain by the links' dynamic type, leaving the service client's chain
// as it is. The remaining links keep their order; a 401 here neither calls the unauthorized
// callback nor shows a toast.
std::shared_ptr<HttpClient> createQuietSessionClient(const HttpClient& service, const QString& accessToken,
                                                     const QString& tenantId) {
    auto chain = service.interceptors();
    std::erase_if(chain, [](const std::shared_ptr<Interceptor>& link) {
        return std::dynamic_pointer_cast<detail::UnauthorizedInterceptor>(link) ||
               std::dynamic_pointer_cast<detail::ErrorToastInterceptor>(link);
    });
    return service.share(sessionCredentials(accessToken, tenantId), std::move(chain));
}

// Placed before the last link, and so after an UnauthorizedInterceptor attached earlier. Their
// relative order does not change what is shown, since the toast link ignores a 401.
void attachErrorToastInterceptor(HttpClient& client, std::weak_ptr<MessageArea> area,
                                 ClipboardFunction clipboard) {
    client.insertInterceptorBeforeLast(
        std::make_shared<detail::ErrorToastInterceptor>(std::move(area), std::move(clipboard)));
}

// Sets no base URL, so each request's path must be an absolute URL, and adds no links, so no
// stored token or tenant is attached here.
std::shared_ptr<HttpClient> createPlainHttpClient(std::optional<QString> caFile) {
    HttpClientOptions options;
    options.caFile = std::move(caFile);
    return std::make_shared<HttpClient>(std::move(options));
}

}  // namespace vxgo
