#pragma once

// The session's own rule for which rights open what, for screen fixtures
// that give their pages a session's rights.

#include "features/auth/domain/session.h"

#include <QStringList>

namespace vxgo::test {

inline Session sessionHolding(QStringList permissions) {
    Session session;
    session.permissions = std::move(permissions);
    return session;
}

}  // namespace vxgo::test
