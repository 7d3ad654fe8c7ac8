#pragma once

#include "core/error/app_exception.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace vxgo {

// The platform's encrypted per-user key-value store. Every component shares one
// store, so all keys live in one namespace. Operations on different keys may
// run concurrently.
class SecureStore {
public:
    virtual ~SecureStore() = default;

    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    // Writing no value removes the key.
    virtual QCoro::Task<> write(QString key, std::optional<QString> value) = 0;
    // Removing an absent key is no error.
    virtual QCoro::Task<> remove(QString key) = 0;
    // Removes every key the application has ever written.
    virtual QCoro::Task<> removeAll() = 0;
};

// Raised when the platform store fails. It belongs to the data-layer family so
// that the local mapping turns it into a CacheFailure like any store failure.
class SecureStoreException : public AppException {
public:
    explicit SecureStoreException(
        QString message = QStringLiteral("No se pudo acceder al almacenamiento seguro"))
        : AppException(std::move(message)) {}
};

}  // namespace vxgo
