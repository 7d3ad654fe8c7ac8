#pragma once

#include <QByteArray>

namespace vxgo {

// Whether the text holds at least one PEM certificate block whose body is
// base64 of a DER structure. It is a check of the form only, without the TLS
// back-end: loading that costs the start of the program several milliseconds,
// and the certificates are parsed on the first request that needs them.
bool holdsPemCertificate(const QByteArray& text);

}  // namespace vxgo
