/*
 * Keeps a shared count of refreshes in flight and drops their exceptions, holding the count in the
 * coroutine frame.
 */
#include "core/data/cache_first.h"

namespace vxgo {

namespace {

// Counts a refresh for as long as it runs.
struct RunningMark {
    std::shared_ptr<int> count;
    explicit RunningMark(std::shared_ptr<int> c) : count(std::move(c)) { ++*count; }
    ~RunningMark() { --*count; }
    RunningMark(const RunningMark&) = delete;
    RunningMark& operator=(const RunningMark&) = delete;
};

QCoro::Task<> runCounted(QCoro::Task<> refresh, std::shared_ptr<int> count) {
    RunningMark mark(std::move(count));
    try {
        co_await refresh;
    } catch (...) {
    }
}

}  // namespace

// Discarding the returned task is deliberate: a QCoro task keeps running after its handle is gone.
void BackgroundRefreshes::start(QCoro::Task<> refresh) const { runCounted(std::move(refresh), _count); }

}  // namespace vxgo
