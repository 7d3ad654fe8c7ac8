#pragma once

#include "core/network/interceptors.h"
#include "core/platform/in_memory_secure_store.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <memory>
#include <vector>

namespace vxgo::test {

// The message area of a window, minus the window.
class FakeMessageArea : public MessageArea {
public:
    bool onScreen = true;
    std::vector<Toast> shown;
    int removals = 0;

    bool isOnScreen() const override { return onScreen; }
    void removeAll() override {
        shown.clear();
        ++removals;
    }
    void remove(const std::function<bool(const Toast&)>& which) override {
        const auto before = shown.size();
        std::erase_if(shown, which);
        if (shown.size() != before) ++removals;
    }
    void show(Toast toast) override { shown.push_back(std::move(toast)); }
};

// Collects log entries instead of printing them.
struct LogCapture {
    std::shared_ptr<QByteArray> text = std::make_shared<QByteArray>();
    LogSink sink() const {
        return [text = text](const QByteArray& entry) { *text += entry; };
    }
};

inline ServiceClientConfig testConfig(const QString& origin, const LogCapture& log) {
    ServiceClientConfig config;
    config.baseUrl = QUrl(origin);
    config.connectTimeout = std::chrono::milliseconds(2000);
    config.receiveTimeout = std::chrono::milliseconds(5000);
    config.log = log.sink();
    return config;
}

inline std::shared_ptr<InMemorySecureStore> storeWith(std::initializer_list<std::pair<QString, QString>> entries) {
    auto store = std::make_shared<InMemorySecureStore>();
    for (const auto& [key, value] : entries) run(store->write(key, value));
    return store;
}

// Awaits a request that must succeed; a failure fails the test with its text.
inline HttpResponse expectSuccess(QCoro::Task<HttpResponse>&& task) {
    try {
        return run(std::move(task));
    } catch (const std::exception& e) {
        ADD_FAILURE() << "the request failed: " << e.what();
        throw;
    }
}

// Awaits a request that must fail and hands back its error.
inline HttpRequestError expectFailure(QCoro::Task<HttpResponse>&& task) {
    try {
        run(std::move(task));
    } catch (const HttpRequestError& e) {
        return e;
    }
    ADD_FAILURE() << "the request succeeded";
    throw std::runtime_error("the request succeeded");
}

}  // namespace vxgo::test
