#pragma once

#include "core/error/error_mapping.h"
#include "core/error/result.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <functional>
#include <memory>

namespace vxgo {

// Background refreshes of one repository's local copy: started without
// anyone waiting, counted while they run (tests and diagnostics wait for
// them), and allowed to outlive the repository that started them. Copies
// share the count.
class BackgroundRefreshes {
public:
    // Runs `refresh` to its end. Its errors are dropped: nobody waits for a
    // background refresh, and the stored copy stands.
    void start(QCoro::Task<> refresh) const;
    int running() const { return *_count; }

private:
    std::shared_ptr<int> _count = std::make_shared<int>(0);
};

// What a read answers when the local copy is empty and had to be filled.
enum class WhenStoreEmpty {
    answerFetched,  // the list the service sent
    rereadStore,    // the store as the fetch left it (its own order and columns)
};

// One cache-first read: the local copy when it holds anything (and a
// background refresh), else a wait for the service. Every function is held
// by value, with what it needs: a read may outlive its repository.
template <class T>
struct CacheFirstRead {
    std::function<QCoro::Task<QList<T>>()> readStore;
    // Fetches from the service, stores, and answers what was fetched.
    std::function<QCoro::Task<QList<T>>()> fetchAndStore;
    WhenStoreEmpty whenEmpty = WhenStoreEmpty::answerFetched;
    // How errors of each step become failures (errors a scheme does not
    // cover reach the caller).
    ErrorScheme storeErrors = schemes::catchAll<ServerFailure>;
    ErrorScheme fetchErrors = schemes::catchAll<ServerFailure>;
};

namespace detail {

template <class T>
QCoro::Task<QList<T>> fillAndAnswer(CacheFirstRead<T> read) {
    auto fetching = read.fetchAndStore();
    QList<T> fetched = co_await fetching;
    if (read.whenEmpty == WhenStoreEmpty::answerFetched) co_return fetched;
    auto rereading = read.readStore();
    co_return co_await rereading;
}

template <class T>
QCoro::Task<> refreshOnly(std::function<QCoro::Task<QList<T>>()> fetchAndStore) {
    auto fetching = fetchAndStore();
    co_await fetching;
}

}  // namespace detail

// The read itself. The store's rows are answered as they are; a refresh
// started here changes what the next read sees.
template <class T>
QCoro::Task<Result<QList<T>>> readCacheFirst(CacheFirstRead<T> read, BackgroundRefreshes refreshes) {
    auto readingStore = guarded(read.storeErrors, read.readStore());
    auto stored = co_await readingStore;
    if (stored.isFailure() || !stored.value().isEmpty()) {
        if (!stored.isFailure()) refreshes.start(detail::refreshOnly<T>(read.fetchAndStore));
        co_return stored;
    }
    const ErrorScheme fetchErrors = read.fetchErrors;
    auto filling = guarded(fetchErrors, detail::fillAndAnswer<T>(std::move(read)));
    co_return co_await filling;
}

}  // namespace vxgo
