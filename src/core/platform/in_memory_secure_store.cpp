/*
 * Keeps the entries in a hash, which an operation reads or changes only after waiting out the
 * configured delay.
 */
#include "core/platform/in_memory_secure_store.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

namespace vxgo {

InMemorySecureStore::InMemorySecureStore(std::chrono::milliseconds delay) : _delay(delay) {}

QCoro::Task<> InMemorySecureStore::_pause() {
    // With a zero delay nothing is awaited here, so the operation runs to its end without
    // suspending.
    if (_delay.count() > 0) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(_delay);
        co_await timer;
    }
}

QCoro::Task<std::optional<QString>> InMemorySecureStore::read(QString key) {
    co_await _pause();
    auto it = _entries.constFind(key);
    if (it == _entries.constEnd()) co_return std::nullopt;
    co_return *it;
}

QCoro::Task<> InMemorySecureStore::write(QString key, std::optional<QString> value) {
    co_await _pause();
    // An empty string is a value and is stored; only nullopt removes the entry.
    if (value)
        _entries.insert(key, *value);
    else
        _entries.remove(key);
}

QCoro::Task<> InMemorySecureStore::remove(QString key) {
    co_await _pause();
    _entries.remove(key);
}

QCoro::Task<> InMemorySecureStore::removeAll() {
    co_await _pause();
    _entries.clear();
}

}  // namespace vxgo
