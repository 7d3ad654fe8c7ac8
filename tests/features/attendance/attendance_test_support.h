#pragma once

#include "core/bloc/bloc.h"
#include "core/network/interceptors.h"
#include "core/platform/in_memory_secure_store.h"
#include "support/test_support.h"

#include <QTcpServer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vxgo::test {

// A service client as the session uses it (bearer token and tenant from the
// store), with a quiet log and short time-outs.
inline std::shared_ptr<HttpClient> serviceClient(const QString& origin, std::shared_ptr<SecureStore> store = nullptr,
                                                 std::optional<QString> caFile = std::nullopt) {
    ServiceClientConfig config;
    config.baseUrl = QUrl(origin);
    config.caFile = std::move(caFile);
    config.connectTimeout = std::chrono::milliseconds(3000);
    config.receiveTimeout = std::chrono::milliseconds(10000);
    config.log = [](const QByteArray&) {};
    if (!store) store = std::make_shared<InMemorySecureStore>();
    return createHttpClient(config, std::move(store));
}

// An origin on which nothing listens: every request fails without answer.
inline QString unreachableOrigin() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const auto port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

// Every state a machine announces, in order.
template <class B>
std::shared_ptr<std::vector<typename B::StateType>> recordStates(const std::shared_ptr<B>& bloc) {
    auto log = std::make_shared<std::vector<typename B::StateType>>();
    QObject::connect(bloc.get(), &BlocBase::stateChanged, bloc.get(),
                     [log, b = bloc.get()] { log->push_back(b->state()); });
    return log;
}

// Awaits a task that must raise E and hands the exception back.
template <class E, class T>
E expectRaises(QCoro::Task<T>&& task) {
    try {
        run(std::move(task));
    } catch (const E& e) {
        return e;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "raised another error: " << e.what();
        throw;
    }
    ADD_FAILURE() << "raised nothing";
    throw std::runtime_error("raised nothing");
}

}  // namespace vxgo::test
