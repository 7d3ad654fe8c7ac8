/*
 * Scans a text for certificate blocks and accepts it at the first one whose body decodes as base64
 * and starts like DER.
 */
#include "core/network/pem.h"

namespace vxgo {

bool holdsPemCertificate(const QByteArray& text) {
    static const QByteArray begin("-----BEGIN CERTIFICATE-----");
    static const QByteArray end("-----END CERTIFICATE-----");
    qsizetype from = 0;
    while (true) {
        const qsizetype start = text.indexOf(begin, from);
        if (start < 0) return false;
        const qsizetype bodyStart = start + begin.size();
        const qsizetype stop = text.indexOf(end, bodyStart);
        if (stop < 0) return false;
        QByteArray body = text.mid(bodyStart, stop - bodyStart);
        // Strict decoding rejects whitespace, so the line breaks of the PEM layout must go first.
        body.replace('\r', QByteArray()).replace('\n', QByteArray()).replace(' ', QByteArray()).replace('\t', QByteArray());
        const auto decoded = QByteArray::fromBase64Encoding(body, QByteArray::AbortOnBase64DecodingErrors);
        // A certificate is a DER SEQUENCE.
        if (decoded && decoded.decoded.size() > 2 && quint8(decoded.decoded.at(0)) == 0x30) return true;
        // A malformed block does not end the search; it resumes after that block's end marker.
        from = stop + end.size();
    }
}

}  // namespace vxgo
