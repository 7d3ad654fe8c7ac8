#pragma once

#include "core/async/async_mutex.h"
#include "core/platform/secure_store.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <memory>

namespace vxgo {

// The platform credential store through QtKeychain (Windows Credential
// Manager, Secret Service on Linux).
//
// Two limits of the platform stores shape this class:
//  - they cannot list their keys, so every key written is recorded in an index
//    entry and removeAll() deletes what the index names (plus the keys the
//    application is known to use, in case the index itself was lost);
//  - Windows caps one secret at 2,560 bytes, so a long value is split into
//    chunks. The chunks are written under a new generation before the entry
//    that points at them, so an interrupted write leaves the old value whole.
class KeychainSecureStore : public SecureStore {
public:
    static constexpr int kDefaultChunkBytes = 2000;

    explicit KeychainSecureStore(QString serviceName, int chunkBytes = kDefaultChunkBytes);
    ~KeychainSecureStore() override;

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, std::optional<QString> value) override;
    QCoro::Task<> remove(QString key) override;
    QCoro::Task<> removeAll() override;

    // True when the platform store answers at all.
    QCoro::Task<bool> isAvailable();

private:
    struct Stored;
    QCoro::Task<std::optional<QString>> _rawRead(QString key);
    QCoro::Task<> _rawWrite(QString key, QString value);
    QCoro::Task<> _rawDelete(QString key);
    QCoro::Task<std::optional<QString>> _readValue(QString key);
    QCoro::Task<> _writeValue(QString key, std::optional<QString> value);
    QCoro::Task<> _register(QString key);
    QCoro::Task<QStringList> _loadIndex();
    AsyncMutex& _lockFor(const QString& key);

    QString _service;
    int _chunkBytes;
    QHash<QString, std::shared_ptr<AsyncMutex>> _keyLocks;
    AsyncMutex _indexLock;
    std::optional<QSet<QString>> _index;
};

// Uses the platform store when it answers; otherwise keeps the entries in
// memory for this process (secrets never go to a clear-text file) and says so
// once on stderr.
class FallbackSecureStore : public SecureStore {
public:
    FallbackSecureStore(std::unique_ptr<KeychainSecureStore> primary);
    ~FallbackSecureStore() override;

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, std::optional<QString> value) override;
    QCoro::Task<> remove(QString key) override;
    QCoro::Task<> removeAll() override;

    // Which store ended up in use (after the first operation).
    bool usesMemory() const { return _useMemory; }

private:
    QCoro::Task<SecureStore*> _target();

    std::unique_ptr<KeychainSecureStore> _primary;
    std::unique_ptr<SecureStore> _memory;
    AsyncMutex _probeLock;
    bool _probed = false;
    bool _useMemory = false;
};

// The keys the application writes, for removeAll() when the index is gone.
const QStringList& knownSecureStoreKeys();

}  // namespace vxgo
