#pragma once

#include "core/network/http_types.h"

#include <QCoro/QCoroTask>

namespace vxgo {

// One link of a client's chain. Requests, answers and errors pass through the
// links in the chain's order. No link may swallow an error or turn it into an
// answer: the caller always receives what the transport produced.
//
// A client keeps its links alive (shared ownership) for as long as any of its
// requests is running, so a suspended request step may use its own members.
class Interceptor {
public:
    virtual ~Interceptor() = default;

    // May change the request (headers above all) and may suspend. Throwing
    // fails the request with kind "unknown".
    virtual QCoro::Task<HttpRequest> onRequest(HttpRequest request) { co_return request; }

    // `request` is the request as it was sent, after every request step.
    virtual void onResponse(const HttpRequest& request, const HttpResponse& response) {
        (void)request;
        (void)response;
    }

    virtual void onError(const HttpRequestError& error) { (void)error; }
};

}  // namespace vxgo
