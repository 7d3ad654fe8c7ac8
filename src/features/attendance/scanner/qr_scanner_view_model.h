#pragma once

#include "features/attendance/presentation/ui/attendance_screens.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QVideoFrame>
#include <QVideoSink>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QCamera;
class QMediaCaptureSession;
class QTimer;


namespace vxgo {

class QrFrameDecoder;

// The QR scanner: pictures from the camera (or, with the scanner image
// setting, from an image file read a few times a second) are decoded on a
// thread of their own, one at a time, pictures arriving meanwhile being
// dropped. The first non-empty text is reported once through scanned() and
// the page closes; the camera goes with the page.
class QrScannerViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened from the check-in page")
    Q_PROPERTY(QString status READ status NOTIFY changed)  // "scanning", "unavailable"
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(bool torchAvailable READ torchAvailable NOTIFY changed)
    Q_PROPERTY(bool torchOn READ torchOn NOTIFY changed)
    Q_PROPERTY(QVideoSink* videoSink READ videoSink WRITE setVideoSink NOTIFY changed)

public:
    explicit QrScannerViewModel(AttendanceScreensPtr screens, QObject* parent = nullptr);
    ~QrScannerViewModel() override;

    QString status() const { return _message.isEmpty() ? QStringLiteral("scanning") : QStringLiteral("unavailable"); }
    QString message() const { return _message; }
    bool torchAvailable() const;
    bool torchOn() const;
    QVideoSink* videoSink() const { return _sink; }
    // The page's video output: camera frames are shown there and read from it.
    void setVideoSink(QVideoSink* sink);

    Q_INVOKABLE void toggleTorch();
    Q_INVOKABLE void back();

    // One picture into the decoding path (the image source, tests).
    void takePicture(const QImage& image);
    bool isDone() const { return _done; }

signals:
    void changed();
    // The first text read; emitted once.
    void scanned(const QString& text);
    void pictureForDecoder(const QImage& image);
    void frameForDecoder(const QVideoFrame& frame);

private:
    void _startCamera();
    void _readImageFile();
    void _onFrame(const QVideoFrame& frame);
    void _onDecoded(const QStringList& texts);
    void _show(const QImage& image);

    AttendanceScreensPtr _screens;
    QThread _thread;
    QrFrameDecoder* _decoder = nullptr;  // lives on _thread
    QPointer<QVideoSink> _sink;
    QCamera* _camera = nullptr;
    QMediaCaptureSession* _session = nullptr;
    QTimer* _imageTimer = nullptr;
    QString _message;
    bool _busy = false;
    bool _done = false;
};

}  // namespace vxgo
