#include "core/platform/fresh_start_secure_store.h"

#include "core/async/async_mutex.h"

#include <QSet>

#include <cstdio>
#include <exception>

namespace vxgo {

// Shared with the background emptying, which may outlive the store object.
struct FreshStartSecureStore::State {
    bool emptying = false;
    // The old entries may still be there: reads of untouched keys find nothing.
    bool hidingOld = false;
    AsyncMutex gate;       // held by the emptying until it ends
    QSet<QString> written;  // keys written or removed while old entries are hidden
};

namespace {

QCoro::Task<> emptyInBackground(std::shared_ptr<SecureStore> inner, std::shared_ptr<FreshStartSecureStore::State> state,
                                [[maybe_unused]] AsyncMutex::Guard gate, QString version) {
    try {
        co_await inner->removeAll();
        co_await inner->write(FreshStartSecureStore::versionKey(), version);
        state->hidingOld = false;
        state->written.clear();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vxgo: the credential store could not be emptied for this version (%s); "
                             "it will be tried again at the next start.\n", e.what());
    }
    state->emptying = false;
    // Leaving releases the gate to the writes that waited for it.
}

// Lets the emptying finish first: the gate passes through every waiter.
QCoro::Task<> pastTheGate(std::shared_ptr<FreshStartSecureStore::State> state) {
    if (!state->emptying) co_return;
    auto passed = co_await state->gate.lock();
}

}  // namespace

FreshStartSecureStore::FreshStartSecureStore(std::shared_ptr<SecureStore> inner, QString version)
    : _inner(std::move(inner)), _version(std::move(version)), _state(std::make_shared<State>()) {}

FreshStartSecureStore::~FreshStartSecureStore() = default;

const QString& FreshStartSecureStore::versionKey() {
    static const QString key = QStringLiteral("app_version");
    return key;
}

QCoro::Task<> FreshStartSecureStore::open() {
    auto inner = _inner;
    auto state = _state;
    const QString version = _version;
    std::optional<QString> stored;
    try {
        stored = co_await inner->read(versionKey());
    } catch (const std::exception&) {
        stored.reset();
    }
    if (stored == version || state->emptying) co_return;
    auto gate = co_await state->gate.lock();
    state->emptying = true;
    state->hidingOld = true;
    emptyInBackground(inner, state, std::move(gate), version);
}

QCoro::Task<> FreshStartSecureStore::settled() {
    co_await pastTheGate(_state);
}

QCoro::Task<std::optional<QString>> FreshStartSecureStore::read(QString key) {
    auto inner = _inner;
    auto state = _state;
    if (state->hidingOld && !state->written.contains(key)) co_return std::nullopt;
    co_await pastTheGate(state);
    co_return co_await inner->read(std::move(key));
}

QCoro::Task<> FreshStartSecureStore::write(QString key, std::optional<QString> value) {
    auto inner = _inner;
    auto state = _state;
    if (state->hidingOld) state->written.insert(key);
    co_await pastTheGate(state);
    co_await inner->write(std::move(key), std::move(value));
}

QCoro::Task<> FreshStartSecureStore::remove(QString key) {
    co_await write(std::move(key), std::nullopt);
}

QCoro::Task<> FreshStartSecureStore::removeAll() {
    auto inner = _inner;
    auto state = _state;
    co_await pastTheGate(state);
    co_await inner->removeAll();
    // Whatever an emptying that failed left behind is gone now.
    state->hidingOld = false;
    state->written.clear();
}

}  // namespace vxgo
