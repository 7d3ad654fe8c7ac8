/*
 * Stores string values in the platform credential store through one-shot keychain jobs, each
 * awaited until it finishes. Reads, writes and removals take a lock per key, then go through
 * _readValue() or _writeValue(), which translate between a value and its stored form: a single
 * entry, or a pointer entry plus chunks. A write with a value first registers its key in an index
 * entry guarded by a separate lock, released before the key's lock is taken. FallbackSecureStore
 * probes the keychain on first use and from then on forwards to it or to a memory store.
 */
#include "core/platform/keychain_secure_store.h"

#include "core/platform/in_memory_secure_store.h"

#include <QCoro/QCoroSignal>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>
#include <qt6keychain/keychain.h>

#include <cstdio>

namespace vxgo {
namespace {

const QString kIndexKey = QStringLiteral("__vxgo_index");
const QString kProbeKey = QStringLiteral("__vxgo_probe");
// Stored forms: "v:<text>" holds the value itself; "c:<generation>:<count>"
// points at chunk entries "<key>#<generation>#<i>".
const QString kWholePrefix = QStringLiteral("v:");
const QString kChunkedPrefix = QStringLiteral("c:");

// A coroutine may resume inside the job's own finished signal, so destroying the job there
// directly would delete the emitter in mid-emission; deletion is left to the event loop.
struct DeleteLater {
    void operator()(QObject* o) const { o->deleteLater(); }
};

template <class Job>
std::unique_ptr<Job, DeleteLater> makeJob(const QString& service, const QString& key) {
    std::unique_ptr<Job, DeleteLater> job(new Job(service));
    // The unique_ptr owns the job, and its error and text are read after it finishes, so the job
    // must not delete itself.
    job->setAutoDelete(false);
    // Without a secure backend the job then fails instead of storing plain text.
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

QString chunkKey(const QString& key, const QString& generation, int i) {
    return key + QLatin1Char('#') + generation + QLatin1Char('#') + QString::number(i);
}

struct ChunkRef {
    QString generation;
    int count = 0;
};

// "c:1a2b3c4d:3" gives generation "1a2b3c4d" and count 3; "c:abc" has one part, so it is no
// reference and gives nullopt.
std::optional<ChunkRef> parseChunkRef(const QString& stored) {
    if (!stored.startsWith(kChunkedPrefix)) return std::nullopt;
    const auto parts = stored.mid(kChunkedPrefix.size()).split(QLatin1Char(':'));
    if (parts.size() != 2) return std::nullopt;
    bool ok = false;
    const int count = parts[1].toInt(&ok);
    if (!ok || count < 0) return std::nullopt;
    return ChunkRef{parts[0], count};
}

// Splits on code-point boundaries so that no chunk exceeds maxBytes of UTF-8.
QStringList splitUtf8(const QString& text, int maxBytes) {
    QStringList chunks;
    QString current;
    int currentBytes = 0;
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair moves as one unit, since converting its halves separately would lose
        // the character.
        const qsizetype len = (text[i].isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QString cp = text.mid(i, len);
        const int bytes = int(cp.toUtf8().size());
        // With maxBytes 16, fifteen ASCII letters followed by a two-byte character make 17, so the
        // chunk closes at 15 bytes and the character opens the next. The emptiness check prevents
        // empty chunks.
        if (currentBytes + bytes > maxBytes && !current.isEmpty()) {
            chunks << current;
            current.clear();
            currentBytes = 0;
        }
        current += cp;
        currentBytes += bytes;
        i += len;
    }
    if (!current.isEmpty()) chunks << current;
    return chunks;
}

}  // namespace

const QStringList& knownSecureStoreKeys() {
    static const QStringList keys = {
        QStringLiteral("access_token"),    QStringLiteral("refresh_token"),
        QStringLiteral("user_id"),         QStringLiteral("display_name"),
        QStringLiteral("username"),        QStringLiteral("tenant_id"),
        QStringLiteral("expires_in"),      QStringLiteral("permissions"),
        QStringLiteral("apps"),            QStringLiteral("biometric_enabled"),
        QStringLiteral("tenant_slug"),     QStringLiteral("tenant_logo_url"),
        QStringLiteral("tenant_name"),     QStringLiteral("app_version"),
    };
    return keys;
}

// A limit below 16 is raised to 16, so a single code point, at most 4 bytes in UTF-8, fits in a
// chunk.
KeychainSecureStore::KeychainSecureStore(QString serviceName, int chunkBytes)
    : _service(std::move(serviceName)), _chunkBytes(qMax(16, chunkBytes)) {}

KeychainSecureStore::~KeychainSecureStore() = default;

// Creates the key's mutex on first use and keeps it. The shared_ptr holds the mutex at a fixed
// address, so a returned reference survives a rehash of _keyLocks while a caller is suspended on
// it.
AsyncMutex& KeychainSecureStore::_lockFor(const QString& key) {
    auto& slot = _keyLocks[key];
    if (!slot) slot = std::make_shared<AsyncMutex>();
    return *slot;
}

QCoro::Task<std::optional<QString>> KeychainSecureStore::_rawRead(QString key) {
    auto job = makeJob<QKeychain::ReadPasswordJob>(_service, key);
    job->start();
    co_await qCoro(job.get(), &QKeychain::Job::finished);
    switch (job->error()) {
        case QKeychain::NoError:
            co_return job->textData();
        case QKeychain::EntryNotFound:
            co_return std::nullopt;
        default:
            throw SecureStoreException();
    }
}

QCoro::Task<> KeychainSecureStore::_rawWrite(QString key, QString value) {
    auto job = makeJob<QKeychain::WritePasswordJob>(_service, key);
    job->setTextData(value);
    job->start();
    co_await qCoro(job.get(), &QKeychain::Job::finished);
    if (job->error() != QKeychain::NoError) throw SecureStoreException();
}

// An entry that is already absent counts as deleted, so removal can be repeated.
QCoro::Task<> KeychainSecureStore::_rawDelete(QString key) {
    auto job = makeJob<QKeychain::DeletePasswordJob>(_service, key);
    job->start();
    co_await qCoro(job.get(), &QKeychain::Job::finished);
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw SecureStoreException();
}

QCoro::Task<std::optional<QString>> KeychainSecureStore::_readValue(QString key) {
    const auto stored = co_await _rawRead(key);
    if (!stored) co_return std::nullopt;
    // The prefix keeps values apart from references: the value "c:x:1" is stored as "v:c:x:1" and
    // comes back unchanged.
    if (stored->startsWith(kWholePrefix)) co_return stored->mid(kWholePrefix.size());
    if (const auto ref = parseChunkRef(*stored)) {
        QString value;
        for (int i = 0; i < ref->count; ++i) {
            const auto chunk = co_await _rawRead(chunkKey(key, ref->generation, i));
            // A missing chunk fails the whole read; skipping it would return a shortened value as
            // if it were complete.
            if (!chunk) throw SecureStoreException();
            value += *chunk;
        }
        co_return value;
    }
    // Written by something other than this class: hand it over as it is.
    co_return stored;
}

// The caller holds the key's lock, or _indexLock for the index entry. The old entry is read first
// because it alone tells which chunks must be deleted afterwards.
QCoro::Task<> KeychainSecureStore::_writeValue(QString key, std::optional<QString> value) {
    const auto previous = co_await _rawRead(key);
    const auto oldChunks = previous ? parseChunkRef(*previous) : std::nullopt;

    if (!value) {
        // Under the key's lock an absent entry stays absent: emptying the store
        // on a first start reads each known key once and deletes nothing.
        if (previous) co_await _rawDelete(key);
    } else if (value->toUtf8().size() + kWholePrefix.size() <= _chunkBytes) {
        // The prefix counts towards the limit: at 2000, a value of 1998 bytes is still stored
        // whole, while one of 1999 goes to chunks.
        co_await _rawWrite(key, kWholePrefix + *value);
    } else {
        const auto chunks = splitUtf8(*value, _chunkBytes);
        // A fresh generation gives the new chunks their own keys, so they do not overwrite those
        // the current entry points at.
        const QString generation = QUuid::createUuid().toString(QUuid::Id128).left(8);
        for (int i = 0; i < chunks.size(); ++i)
            co_await _rawWrite(chunkKey(key, generation, i), chunks[i]);
        // This write switches readers from the old value to the new one, so it must follow all the
        // chunk writes.
        co_await _rawWrite(key, kChunkedPrefix + generation + QLatin1Char(':') +
                                    QString::number(chunks.size()));
    }
    // Old chunks go last, once the entry has stopped pointing at them, whether the new value is
    // whole, chunked or absent.
    if (oldChunks) {
        for (int i = 0; i < oldChunks->count; ++i)
            co_await _rawDelete(chunkKey(key, oldChunks->generation, i));
    }
}

// Requires _indexLock. The index goes through _readValue() and may itself be chunked; an absent or
// unparsable index gives an empty list.
QCoro::Task<QStringList> KeychainSecureStore::_loadIndex() {
    QStringList keys;
    const auto stored = co_await _readValue(kIndexKey);
    if (stored) {
        for (const auto& v : QJsonDocument::fromJson(stored->toUtf8()).array())
            if (v.isString()) keys << v.toString();
    }
    co_return keys;
}

QCoro::Task<> KeychainSecureStore::_register(QString key) {
    auto guard = co_await _indexLock.lock();
    // The stored index is loaded once; afterwards the cached set answers, so writing a known key
    // again costs no index request.
    if (!_index) {
        const auto keys = co_await _loadIndex();
        _index = QSet<QString>(keys.begin(), keys.end());
    }
    if (_index->contains(key)) co_return;
    _index->insert(key);
    QJsonArray array;
    for (const auto& k : *_index) array.append(k);
    co_await _writeValue(kIndexKey, QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key) {
    auto guard = co_await _lockFor(key).lock();
    co_return co_await _readValue(key);
}

QCoro::Task<> KeychainSecureStore::write(QString key, std::optional<QString> value) {
    // The key is recorded before the value lands, so a value in the store is
    // always reachable by removeAll().
    if (value) co_await _register(key);
    auto guard = co_await _lockFor(key).lock();
    co_await _writeValue(key, std::move(value));
}

QCoro::Task<> KeychainSecureStore::remove(QString key) {
    auto guard = co_await _lockFor(key).lock();
    co_await _writeValue(key, std::nullopt);
}

// The index lock is held throughout, so _register() waits until the index is cleared. Key locks
// are taken inside it; write() has released the index lock before it asks for a key lock, so the
// two cannot deadlock.
QCoro::Task<> KeychainSecureStore::removeAll() {
    auto indexGuard = co_await _indexLock.lock();
    QSet<QString> keys;
    for (const auto& k : co_await _loadIndex()) keys.insert(k);
    for (const auto& k : knownSecureStoreKeys()) keys.insert(k);
    for (const auto& k : keys) {
        auto guard = co_await _lockFor(k).lock();
        co_await _writeValue(k, std::nullopt);
    }
    // The index goes last: if deleting a key throws, it still names the keys for another attempt.
    co_await _writeValue(kIndexKey, std::nullopt);
    // An empty set, unlike nullopt, means the index is known to be empty and need not be loaded
    // again.
    _index = QSet<QString>();
}

// An absent probe entry counts as available, because _rawRead() returns nullopt for it and throws
// only on other errors.
QCoro::Task<bool> KeychainSecureStore::isAvailable() {
    try {
        co_await _rawRead(kProbeKey);
        co_return true;
    } catch (const SecureStoreException&) {
    }
    co_return false;
}

FallbackSecureStore::FallbackSecureStore(std::unique_ptr<KeychainSecureStore> primary)
    : _primary(std::move(primary)) {}

FallbackSecureStore::~FallbackSecureStore() = default;

QCoro::Task<SecureStore*> FallbackSecureStore::_target() {
    if (!_probed) {
        auto guard = co_await _probeLock.lock();
        // Checked again because callers that queued for the lock during the probe find it already
        // decided.
        if (!_probed) {
            if (!co_await _primary->isAvailable()) {
                _useMemory = true;
                _memory = std::make_unique<InMemorySecureStore>();
                std::fputs(
                    "vxgo: no secret service is available; the session is kept in memory "
                    "for this run only and will not be restored at the next start.\n",
                    stderr);
            }
            // Set only after _memory exists, since later calls skip the lock on seeing it. The
            // choice then stands: a keychain error after the probe reaches the caller.
            _probed = true;
        }
    }
    // The pointer is borrowed; this object keeps owning both stores.
    co_return _useMemory ? _memory.get() : static_cast<SecureStore*>(_primary.get());
}

QCoro::Task<std::optional<QString>> FallbackSecureStore::read(QString key) {
    auto* store = co_await _target();
    co_return co_await store->read(std::move(key));
}

QCoro::Task<> FallbackSecureStore::write(QString key, std::optional<QString> value) {
    auto* store = co_await _target();
    co_await store->write(std::move(key), std::move(value));
}

QCoro::Task<> FallbackSecureStore::remove(QString key) {
    auto* store = co_await _target();
    co_await store->remove(std::move(key));
}

QCoro::Task<> FallbackSecureStore::removeAll() {
    auto* store = co_await _target();
    co_await store->removeAll();
}

}  // namespace vxgo
