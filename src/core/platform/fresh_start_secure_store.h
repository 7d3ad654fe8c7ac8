#pragma once

#include "core/platform/secure_store.h"

#include <memory>

namespace vxgo {

// The program's store as a start leaves it: a new installation or an update
// (the version that last ran, recorded in the store, is not this build's; a
// first run included) starts with nothing stored, signed out and without a
// tenant.
//
// Nothing of this holds up the start. open() returns at once; until the
// recorded version has been read every operation waits for it. Emptying
// costs a request per key the program has ever written, which was most of a
// first start, so it goes on in the background, and meanwhile the store
// answers as it will be once emptied: a read finds nothing, and a write, a
// removal, or a read of a key written in the meantime waits until the old
// entries are gone. If emptying fails, reads keep finding nothing for the
// rest of the run rather than an older version's session; the next start
// tries again, as the version is recorded last.
class FreshStartSecureStore : public SecureStore {
public:
    FreshStartSecureStore(std::shared_ptr<SecureStore> inner, QString version);
    ~FreshStartSecureStore() override;

    // Reads the version that last ran and, if it is not this one, starts
    // emptying. An unreadable store is treated as another version's. The
    // store may be used at once: its operations wait for what they need, so
    // the task need not be awaited.
    QCoro::Task<> open();
    // Ends when no emptying is under way.
    QCoro::Task<> settled();

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, std::optional<QString> value) override;
    QCoro::Task<> remove(QString key) override;
    QCoro::Task<> removeAll() override;

    // The entry that records the version that last ran.
    static const QString& versionKey();

    struct State;

private:
    std::shared_ptr<SecureStore> _inner;
    QString _version;
    std::shared_ptr<State> _state;
};

}  // namespace vxgo
