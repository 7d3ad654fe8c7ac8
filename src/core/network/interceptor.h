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

    // The answer and error steps may suspend too; what they are given stays
    // valid and unchanged until they complete, and the caller receives the
    // outcome only after every step has run. `request` is the request as it
    // was sent, after every request step.
    virtual QCoro::Task<> onResponse(const HttpRequest& request, const HttpResponse& response) {
        (void)request;
        (void)response;
        co_return;
    }

    virtual QCoro::Task<> onError(const HttpRequestError& error) {
        (void)error;
        co_return;
    }

    // True when this link prints answer bodies: the client then also makes
    // each answer's log text (HttpResponse::logText) where it decodes the
    // body, off the event loop.
    virtual bool printsAnswerBodies() const { return false; }
};

}  // namespace vxgo
