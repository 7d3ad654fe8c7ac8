#pragma once

#include "core/platform/secure_store.h"

#include <QHash>

#include <chrono>

namespace vxgo {

// A store that lives only as long as the process: the test fake, and the
// fallback when no secret service exists on the machine.
class InMemorySecureStore : public SecureStore {
public:
    // A delay makes every operation suspend, as the real store does.
    explicit InMemorySecureStore(std::chrono::milliseconds delay = std::chrono::milliseconds(0));

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, std::optional<QString> value) override;
    QCoro::Task<> remove(QString key) override;
    QCoro::Task<> removeAll() override;

    // Synchronous view for tests.
    const QHash<QString, QString>& entries() const { return _entries; }

private:
    QCoro::Task<> _pause();

    std::chrono::milliseconds _delay;
    QHash<QString, QString> _entries;
};

}  // namespace vxgo
