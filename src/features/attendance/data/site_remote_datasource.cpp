/*
 * Fetches the sites of the signed-in user and the check-in points of one site over HTTP, and turns
 * the JSON answers into domain values. Both public methods take the same path: fetch() sends the
 * GET and maps request errors to the app's exceptions, then readList() finds the array in the body
 * and converts it element by element. They differ in what a 401 means, a choice that travels as
 * the On401 argument.
 */
#include "features/attendance/data/site_remote_datasource.h"

#include "core/error/app_exception.h"
#include "core/network/api_paths.h"
#include "core/network/http_client.h"
#include "core/network/json_read.h"
#include "features/attendance/data/site_model.h"

namespace vxgo {

namespace {

enum class On401 { sessionExpired, offline };

[[noreturn]] void raiseMapped(const HttpRequestError& error, On401 on401) {
    const auto status = error.statusCode();
    // Without an answer the status is empty and compares unequal to 401, so that case ends in the
    // last NetworkException, as a 404 does.
    if (status == 401) {
        if (on401 == On401::sessionExpired) throw AuthException(QStringLiteral("Sesión expirada"));
        throw NetworkException();
    }
    if (status && *status >= 500) throw ServerException(QStringLiteral("Error del servidor"));
    throw NetworkException();
}

// The list of an answer: the "data" member of an object (null or absent is
// an empty list), or the body itself.
template <class T, class Convert>
QList<T> readList(const std::optional<Json>& body, Convert convert) {
    // Static because `list` may point at it: a missing body and a missing "data" member then both
    // read as null, which gives an empty list.
    static const Json kNull;
    const Json* list = body ? &*body : &kNull;
    if (list->is_object()) {
        const auto it = list->find("data");
        list = it == list->end() ? &kNull : &*it;
    }
    QList<T> items;
    if (list->is_null()) return items;
    if (!list->is_array()) throw JsonTypeError(std::string("the list must be an array, but is ") + list->type_name());
    items.reserve(qsizetype(list->size()));
    // An element that fails to convert throws out of the loop, so a caller gets the whole list or
    // none of it.
    for (const Json& element : *list) items.append(convert(element));
    return items;
}

QCoro::Task<std::optional<Json>> fetch(std::shared_ptr<HttpClient> client, QString path, On401 on401) {
    std::optional<HttpResponse> response;
    try {
        auto request = client->get(std::move(path));
        response = co_await request;
    } catch (const HttpRequestError& error) {
        raiseMapped(error, on401);
    }
    co_return std::move(response->body);
}

}  // namespace

SiteRemoteDatasourceImpl::SiteRemoteDatasourceImpl(std::shared_ptr<HttpClient> client)
    : _client(std::move(client)) {}

QCoro::Task<QList<Site>> SiteRemoteDatasourceImpl::getSites(QString tenantId) {
    // (The request is a local (see "Coroutines and GCC 12" in the README).)
    auto request = fetch(_client, ApiPaths::kMySites, On401::sessionExpired);
    const auto body = co_await request;
    co_return readList<Site>(body, [&](const Json& json) { return SiteModel::fromJson(json, tenantId); });
}

CheckInPointRemoteDatasourceImpl::CheckInPointRemoteDatasourceImpl(std::shared_ptr<HttpClient> client)
    : _client(std::move(client)) {}

QCoro::Task<QList<CheckInPoint>> CheckInPointRemoteDatasourceImpl::getBySite(QString siteId, QString tenantId) {
    // The path is built before fetch() is called, so an unusable site id raises with no request
    // sent.
    auto request = fetch(_client, ApiPaths::checkInPoints(siteId), On401::offline);
    const auto body = co_await request;
    co_return readList<CheckInPoint>(body,
                                     [&](const Json& json) { return CheckInPointModel::fromJson(json, tenantId); });
}

}  // namespace vxgo
