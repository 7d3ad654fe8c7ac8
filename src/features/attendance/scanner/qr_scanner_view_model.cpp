#include "features/attendance/scanner/qr_scanner_view_model.h"

#include "core/navigation/page_navigator.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMutex>
#include <QThreadPool>
#include <QTimer>
#include <QVideoSink>

namespace vxgo {

namespace {
constexpr int kImageReadIntervalMs = 250;
}

// Where work on the thread pool sends its outcome: the view model, for as
// long as it lives. The view model closes the channel when it goes; work
// still running sees the cancellation between its steps, and an outcome
// that arrives later goes nowhere. An outcome posted just before the close
// is dropped with the view model's pending events.
class QrScannerViewModel::Channel {
public:
    explicit Channel(QrScannerViewModel* receiver) : _receiver(receiver) {}

    const std::atomic<bool>& cancelled() const { return _cancelled; }

    void close() {
        _cancelled = true;
        QMutexLocker lock(&_mutex);
        _receiver = nullptr;
    }

    void deliver(const QVideoFrame& frame) {
        QMutexLocker lock(&_mutex);
        if (!_receiver) return;
        QrScannerViewModel* receiver = _receiver;
        QMetaObject::invokeMethod(
            receiver, [receiver, frame] { receiver->_onShown(frame); }, Qt::QueuedConnection);
    }

    void deliver(const ScanOutcome& outcome) {
        QMutexLocker lock(&_mutex);
        if (!_receiver) return;
        QrScannerViewModel* receiver = _receiver;
        QMetaObject::invokeMethod(
            receiver, [receiver, outcome] { receiver->_onScanned(outcome); }, Qt::QueuedConnection);
    }

private:
    std::atomic<bool> _cancelled{false};
    QMutex _mutex;
    QrScannerViewModel* _receiver;
};

QrScannerViewModel::QrScannerViewModel(AttendanceScreensPtr screens, QObject* parent)
    : QObject(parent), _screens(std::move(screens)), _channel(std::make_shared<Channel>(this)) {
    // Scanner errors do not stop anything, but the page says why it shows no
    // picture: on a desktop without a camera, or with one another program
    // holds, a black page would leave the worker guessing; the back action
    // stays available.
    if (!_screens->scannerImage.isEmpty()) {
        _imageTimer = new QTimer(this);
        _imageTimer->setInterval(kImageReadIntervalMs);
        connect(_imageTimer, &QTimer::timeout, this, &QrScannerViewModel::_readImageFile);
        _imageTimer->start();
        QTimer::singleShot(0, this, &QrScannerViewModel::_readImageFile);
    } else if (QMediaDevices::videoInputs().isEmpty()) {
        _message = QStringLiteral("No hay ninguna cámara disponible en este equipo.");
    } else {
        _camera = new QCamera(QMediaDevices::defaultVideoInput(), this);
        _session = new QMediaCaptureSession(this);
        _session->setCamera(_camera);
        connect(_camera, &QCamera::errorOccurred, this, [this](QCamera::Error error, const QString&) {
            if (error == QCamera::NoError || _done) return;
            _message = QStringLiteral("No se pudo usar la cámara: el acceso fue denegado o está ocupada.");
            emit statusChanged();
        });
        // Whether the camera has a torch is known once it is active.
        connect(_camera, &QCamera::activeChanged, this, &QrScannerViewModel::torchChanged);
        connect(_camera, &QCamera::supportedFeaturesChanged, this, &QrScannerViewModel::torchChanged);
        connect(_camera, &QCamera::torchModeChanged, this, &QrScannerViewModel::torchChanged);
    }
}

QrScannerViewModel::~QrScannerViewModel() {
    _channel->close();
    // The camera is released with the page.
    if (_camera) _camera->stop();
    if (_session) _session->setVideoSink(nullptr);
}

bool QrScannerViewModel::torchAvailable() const {
    return _camera && _camera->isActive() && _camera->isTorchModeSupported(QCamera::TorchOn);
}

bool QrScannerViewModel::torchOn() const { return torchAvailable() && _camera->torchMode() == QCamera::TorchOn; }

void QrScannerViewModel::setVideoSink(QVideoSink* sink) {
    if (_sink == sink) return;
    if (_sink) disconnect(_sink, nullptr, this, nullptr);
    _sink = sink;
    if (_sink) connect(_sink, &QVideoSink::videoFrameChanged, this, &QrScannerViewModel::_onFrame);
    if (_sink && _imageFrame.isValid()) _sink->setVideoFrame(_imageFrame);
    if (_session) {
        _session->setVideoSink(_sink);
        if (_sink && !_camera->isActive()) _camera->start();
    }
    emit videoSinkChanged();
}

void QrScannerViewModel::toggleTorch() {
    if (!torchAvailable()) return;
    // The camera tells its new torch mode itself.
    _camera->setTorchMode(torchOn() ? QCamera::TorchOff : QCamera::TorchOn);
}

void QrScannerViewModel::back() {
    if (_screens->navigator) _screens->navigator->pop();
}

void QrScannerViewModel::_readImageFile() {
    if (_busy || _done) return;
    // Looked at afresh each time: the file may be replaced while the page is
    // open. Its picture is shown even before the page's video output exists,
    // which then takes the last one.
    ScanRequest request;
    request.file = _screens->scannerImage;
    request.known = _imageStamp;
    request.show = true;
    _decode(std::move(request));
}

void QrScannerViewModel::takePicture(const QImage& image) {
    if (_busy || _done) return;
    ScanRequest request;
    request.picture = image;
    _decode(std::move(request));
}

void QrScannerViewModel::_onFrame(const QVideoFrame& frame) {
    // Frames the file source shows itself are decoded from the file already.
    if (_imageTimer || _busy || _done || !frame.isValid()) return;
    // The frame is turned into a picture on the pool too, off the event loop.
    ScanRequest request;
    request.frame = frame;
    _decode(std::move(request));
}

void QrScannerViewModel::_decode(ScanRequest request) {
    _busy = true;
    // The pool's threads are shared with other work, and the application
    // waits for them when it quits, so no decode outlives it.
    QThreadPool::globalInstance()->start([channel = _channel, request = std::move(request)] {
        if (channel->cancelled()) return;
        const ShownFrame shown = [&channel](const QVideoFrame& frame) { channel->deliver(frame); };
        channel->deliver(scan(request, channel->cancelled(), shown));
    });
}

void QrScannerViewModel::_onShown(const QVideoFrame& frame) {
    if (_done) return;
    _imageFrame = frame;
    if (_sink) _sink->setVideoFrame(_imageFrame);
}

void QrScannerViewModel::_onScanned(const ScanOutcome& outcome) {
    _busy = false;
    if (outcome.fileChecked) {
        _imageStamp = outcome.stamp;
        ++_imageChecks;
        if (outcome.fileRead) ++_imageReads;
    }
    if (_done) return;
    for (const auto& text : outcome.texts) {
        if (text.isEmpty()) continue;
        _done = true;
        if (_imageTimer) _imageTimer->stop();
        if (_camera) _camera->stop();
        emit scanned(text);
        // Last: closing the page deletes this object.
        if (auto* navigator = _screens->navigator) navigator->pop();
        return;
    }
}

}  // namespace vxgo
