/*
 * Answers HTTP requests on a loopback socket with one canned status and body. Each accepted socket
 * becomes a child of the server object; its bytes gather in _pending until wholeRequestLength
 * finds a complete request, which is cut off the front and answered. All of this runs from Qt
 * signals, so the event loop of the owning thread must turn. The status and body are read while
 * answering, so setAnswer has to come before its request is processed.
 */
#include "canned_http_server.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <array>
#include <stdexcept>

namespace vxgo::fuzz {

namespace {

constexpr std::array kStatuses{200, 201, 204, 400, 401, 403, 404, 409, 422, 429, 500, 503};

// The length of the first whole request in `bytes`, or -1 while it is
// incomplete. Requests of the HTTP client carry Content-Length when they
// carry a body.
qsizetype wholeRequestLength(const QByteArray& bytes) {
    const qsizetype headerEnd = bytes.indexOf("\r\n\r\n");
    if (headerEnd < 0) return -1;
    qsizetype bodyLength = 0;
    const QByteArray head = bytes.left(headerEnd).toLower();
    // The head was lowercased, so any spelling of the header matches. When it is the last header,
    // no CRLF follows and lineEnd is -1, so mid takes the rest.
    if (const qsizetype at = head.indexOf("\r\ncontent-length:"); at >= 0) {
        const qsizetype valueStart = at + qsizetype(sizeof("\r\ncontent-length:") - 1);
        const qsizetype lineEnd = head.indexOf("\r\n", valueStart);
        bodyLength = head.mid(valueStart, lineEnd < 0 ? -1 : lineEnd - valueStart).trimmed().toLongLong();
    }
    // The 4 counts the blank line: a 50-byte head with a 10-byte body needs 64 bytes.
    const qsizetype total = headerEnd + 4 + bodyLength;
    return bytes.size() >= total ? total : -1;
}

}  // namespace

// Wraps over the 12 entries: byte 14 gives index 2, status 204.
int statusFromByte(unsigned char byte) { return kStatuses[byte % kStatuses.size()]; }

CannedHttpServer::CannedHttpServer() {
    QObject::connect(&_server, &QTcpServer::newConnection, this, [this] { _onConnection(); });
    if (!_server.listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("cannot listen on 127.0.0.1");
}

QString CannedHttpServer::origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(_server.serverPort()); }

void CannedHttpServer::setAnswer(int status, QByteArray body) {
    _status = status;
    _body = std::move(body);
}

void CannedHttpServer::_onConnection() {
    while (QTcpSocket* socket = _server.nextPendingConnection()) {
        socket->setParent(this);
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { _onReadable(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            _pending.remove(socket);
            socket->deleteLater();
        });
    }
}

void CannedHttpServer::_onReadable(QTcpSocket* socket) {
    QByteArray& buffer = _pending[socket];
    buffer += socket->readAll();
    // One read may bring part of a request or several at once; a remainder stays buffered for the
    // next signal.
    for (qsizetype length = wholeRequestLength(buffer); length >= 0; length = wholeRequestLength(buffer)) {
        buffer.remove(0, length);
        QByteArray answer = "HTTP/1.1 " + QByteArray::number(_status) + " Canned\r\n";
        if (_status != 204 && !_body.isEmpty()) answer += "Content-Type: application/json\r\n";
        const QByteArray body = _status == 204 ? QByteArray() : _body;
        answer += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
        answer += body;
        socket->write(answer);
    }
}

}  // namespace vxgo::fuzz
