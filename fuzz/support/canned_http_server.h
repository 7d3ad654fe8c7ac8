#pragma once

// A plain-HTTP server on 127.0.0.1, on the caller's own event loop, that
// answers every request with the status and body last set. It lets a
// harness drive the data sources that read answers inside their request
// coroutines through the real HTTP client, without threads of its own.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

namespace vxgo::fuzz {

class CannedHttpServer : public QObject {
public:
    CannedHttpServer();

    // "http://127.0.0.1:<port>"
    QString origin() const;

    // The next answers: `status` with `body` sent as JSON (no body when
    // empty).
    void setAnswer(int status, QByteArray body);

private:
    void _onConnection();
    void _onReadable(QTcpSocket* socket);

    QTcpServer _server;
    QHash<QTcpSocket*, QByteArray> _pending;  // bytes of requests not yet whole
    int _status = 200;
    QByteArray _body;
};

// The statuses a harness picks from with one input byte: success, the
// refusals the readers tell apart, and a failing service.
int statusFromByte(unsigned char byte);

}  // namespace vxgo::fuzz
