#pragma once

#include "features/attendance/presentation/ui/attendance_screens.h"
#include "features/attendance/scanner/qr_frame_decoder.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QVideoFrame>
#include <QVideoSink>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QCamera;
class QMediaCaptureSession;
class QTimer;


namespace vxgo {

// The QR scanner: pictures from the camera (or, with the scanner image
// setting, from an image file looked at a few times a second and read when
// it has changed) are read, converted and decoded on the shared thread pool,
// one at a time, pictures arriving meanwhile being dropped. The first
// non-empty text is reported once through scanned() and the page closes;
// the camera goes with the page. Closing the page never waits for the
// decoder: work in progress ends on its own and its outcome is dropped.
class QrScannerViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened from the check-in page")
    // Its page, built into this library: the window's modules cannot name
    // the type of a library loaded at run time (see Navigator::pageFile).
    Q_CLASSINFO("QmlPage", "qrc:/qt/qml/Vxgo/Scanner/QrScannerPage.qml")
    // Unavailable with the message that says why.
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString message READ message NOTIFY statusChanged)
    // Whether the camera has a torch is known once it is active.
    Q_PROPERTY(bool torchAvailable READ torchAvailable NOTIFY torchChanged)
    Q_PROPERTY(bool torchOn READ torchOn NOTIFY torchChanged)
    Q_PROPERTY(QVideoSink* videoSink READ videoSink WRITE setVideoSink NOTIFY videoSinkChanged)

public:
    enum class Status { Scanning, Unavailable };
    Q_ENUM(Status)

    explicit QrScannerViewModel(AttendanceScreensPtr screens, QObject* parent = nullptr);
    ~QrScannerViewModel() override;

    Status status() const { return _message.isEmpty() ? Status::Scanning : Status::Unavailable; }
    QString message() const { return _message; }
    bool torchAvailable() const;
    bool torchOn() const;
    QVideoSink* videoSink() const { return _sink; }
    // The page's video output: camera frames are shown there and read from it.
    void setVideoSink(QVideoSink* sink);

    Q_INVOKABLE void toggleTorch();
    Q_INVOKABLE void back();

    // One picture into the decoding path (tests).
    void takePicture(const QImage& image);
    bool isDone() const { return _done; }
    // How often the image file was looked at, and read because it had
    // changed (diagnostics for tests).
    int imageFileChecks() const { return _imageChecks; }
    int imageFileReads() const { return _imageReads; }

signals:
    void statusChanged();
    void torchChanged();
    void videoSinkChanged();
    // The first text read; emitted once.
    void scanned(const QString& text);

private:
    class Channel;

    void _readImageFile();
    void _onFrame(const QVideoFrame& frame);
    void _decode(ScanRequest request);
    void _onShown(const QVideoFrame& frame);
    void _onScanned(const ScanOutcome& outcome);

    AttendanceScreensPtr _screens;
    std::shared_ptr<Channel> _channel;
    QPointer<QVideoSink> _sink;
    QCamera* _camera = nullptr;
    QMediaCaptureSession* _session = nullptr;
    QTimer* _imageTimer = nullptr;
    ImageFileStamp _imageStamp;
    QVideoFrame _imageFrame;  // the file's picture as last shown
    int _imageChecks = 0;
    int _imageReads = 0;
    QString _message;
    bool _busy = false;
    bool _done = false;
};

}  // namespace vxgo
