// The sign-in answer and the claims of the access token inside it, read
// into a session: hostile members or a forged token must give a session or
// SessionFormatError, nothing else.

#include "core/network/http_types.h"
#include "features/auth/data/session_model.h"
#include "support/fuzz_support.h"

#include <QStringList>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = vxgo::fuzz::bytesOf(data, size);
    // The whole input as a token: its claims are decoded without a signature check.
    (void)vxgo::SessionModel::_decodeJwtClaims(QString::fromUtf8(bytes));

    const auto body = vxgo::decodeHttpBody(bytes);
    if (!body || !body->is_object()) return 0;
    try {
        const vxgo::Session session = vxgo::SessionModel::fromJson(*body);
        // The rights operations every screen asks of a session.
        (void)session.can(QStringLiteral("attendance.read"));
        (void)session.isSupervisor();
        (void)session.canManageTeam();
        (void)session.canAccessApp(QStringLiteral("attendance"));
    } catch (const vxgo::SessionFormatError&) {
    }
    return 0;
}
