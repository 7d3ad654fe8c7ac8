#pragma once

#include <QImage>
#include <QObject>
#include <QStringList>
#include <QVideoFrame>

namespace vxgo {

// The texts of the QR codes in a picture, in the decoder's order (empty
// texts included). Safe to call from any thread.
QStringList decodeQrCodes(const QImage& image);

// Decodes pictures on a thread of its own; lives on that thread.
class QrFrameDecoder : public QObject {
    Q_OBJECT
public slots:
    void decode(const QImage& image) { emit decoded(decodeQrCodes(image)); }
    // A camera frame is turned into a picture here too, off the event loop.
    void decodeFrame(const QVideoFrame& frame) { emit decoded(decodeQrCodes(frame.toImage())); }

signals:
    void decoded(const QStringList& texts);
};

}  // namespace vxgo
