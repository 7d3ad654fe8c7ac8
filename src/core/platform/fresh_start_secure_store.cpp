#include "core/platform/fresh_start_secure_store.h"

#include "core/async/async_mutex.h"

#include <QSet>

#include <cstdio>
#include <exception>
#include <utility>

namespace vxgo {

// Shared with the background emptying, which may outlive the store object.
struct FreshStartSecureStore::State {
    bool opened = false;  // open() was called
    bool opening = false;  // the version that last ran is being read
    AsyncMutex openGate;   // held while it is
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

// Waits until the version that last ran is known.
QCoro::Task<> pastTheOpening(std::shared_ptr<FreshStartSecureStore::State> state) {
    if (!state->opening) co_return;
    auto passed = co_await state->openGate.lock();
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
    if (std::exchange(state->opened, true)) co_return;
    // Nobody holds the gate yet, so it is taken before the first suspension:
    // every operation from here on waits for the version.
    auto opening = co_await state->openGate.lock();
    state->opening = true;
    std::optional<QString> stored;
    try {
        stored = co_await inner->read(versionKey());
    } catch (const std::exception&) {
        stored.reset();
    }
    if (stored != version) {
        auto gate = co_await state->gate.lock();
        state->emptying = true;
        state->hidingOld = true;
        emptyInBackground(inner, state, std::move(gate), version);
    }
    state->opening = false;
}

QCoro::Task<> FreshStartSecureStore::settled() {
    auto state = _state;
    co_await pastTheOpening(state);
    co_await pastTheGate(state);
}

QCoro::Task<std::optional<QString>> FreshStartSecureStore::read(QString key) {
    auto inner = _inner;
    auto state = _state;
    co_await pastTheOpening(state);
    if (state->hidingOld && !state->written.contains(key)) co_return std::nullopt;
    co_await pastTheGate(state);
    co_return co_await inner->read(std::move(key));
}

QCoro::Task<> FreshStartSecureStore::write(QString key, std::optional<QString> value) {
    auto inner = _inner;
    auto state = _state;
    co_await pastTheOpening(state);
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
    co_await pastTheOpening(state);
    co_await pastTheGate(state);
    co_await inner->removeAll();
    // Whatever an emptying that failed left behind is gone now.
    state->hidingOld = false;
    state->written.clear();
}

}  // namespace vxgo
