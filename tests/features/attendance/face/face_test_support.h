#pragma once

#include "core/network/interceptors.h"
#include "core/platform/in_memory_secure_store.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace vxgo::test {

// A service client as a session uses it (bearer token and tenant from the
// store), with short time-outs; its log goes to `log` when given.
inline std::shared_ptr<HttpClient> faceServiceClient(const QString& origin, std::shared_ptr<SecureStore> store,
                                                     std::optional<QString> caFile = std::nullopt,
                                                     std::shared_ptr<QByteArray> log = nullptr) {
    ServiceClientConfig config;
    config.baseUrl = QUrl(origin);
    config.caFile = std::move(caFile);
    config.connectTimeout = std::chrono::milliseconds(3000);
    config.receiveTimeout = std::chrono::milliseconds(10000);
    config.log = [log](const QByteArray& line) {
        if (log) log->append(line);
    };
    return createHttpClient(config, std::move(store));
}

// Awaits a task that must raise E and hands the exception back.
template <class E, class T>
std::optional<E> raised(QCoro::Task<T>&& task) {
    try {
        run(std::move(task));
    } catch (const E& e) {
        return e;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "raised another error: " << e.what();
        return std::nullopt;
    }
    ADD_FAILURE() << "raised nothing";
    return std::nullopt;
}

}  // namespace vxgo::test
