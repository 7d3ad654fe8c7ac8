#include "features/attendance/scanner/qr_scanner_view_model.h"

#include "core/navigation/page_navigator.h"
#include "features/attendance/scanner/qr_frame_decoder.h"

#include <QCamera>
#include <QCameraDevice>
#include <QFileInfo>
#include <QImageReader>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QTimer>
#include <QVideoFrameFormat>
#include <QVideoSink>

#include <cstring>

namespace vxgo {

namespace {
constexpr int kImageReadIntervalMs = 250;
}

QrScannerViewModel::QrScannerViewModel(AttendanceScreensPtr screens, QObject* parent)
    : QObject(parent), _screens(std::move(screens)) {
    _decoder = new QrFrameDecoder;
    _decoder->moveToThread(&_thread);
    connect(&_thread, &QThread::finished, _decoder, &QObject::deleteLater);
    connect(this, &QrScannerViewModel::pictureForDecoder, _decoder, &QrFrameDecoder::decode);
    connect(this, &QrScannerViewModel::frameForDecoder, _decoder, &QrFrameDecoder::decodeFrame);
    connect(_decoder, &QrFrameDecoder::decoded, this, &QrScannerViewModel::_onDecoded);
    _thread.setObjectName(QStringLiteral("qr-decoder"));
    _thread.start();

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
            emit changed();
        });
        connect(_camera, &QCamera::torchModeChanged, this, &QrScannerViewModel::changed);
    }
}

QrScannerViewModel::~QrScannerViewModel() {
    // The camera is released with the page.
    if (_camera) _camera->stop();
    if (_session) _session->setVideoSink(nullptr);
    _thread.quit();
    _thread.wait();
}

bool QrScannerViewModel::torchAvailable() const {
    return _camera && _camera->isTorchModeSupported(QCamera::TorchOn);
}

bool QrScannerViewModel::torchOn() const { return _camera && _camera->torchMode() == QCamera::TorchOn; }

void QrScannerViewModel::setVideoSink(QVideoSink* sink) {
    if (_sink == sink) return;
    if (_sink) disconnect(_sink, nullptr, this, nullptr);
    _sink = sink;
    if (_sink) connect(_sink, &QVideoSink::videoFrameChanged, this, &QrScannerViewModel::_onFrame);
    if (_session) {
        _session->setVideoSink(_sink);
        if (_sink && !_camera->isActive()) _camera->start();
    }
    emit changed();
}

void QrScannerViewModel::toggleTorch() {
    if (!torchAvailable()) return;
    _camera->setTorchMode(torchOn() ? QCamera::TorchOff : QCamera::TorchOn);
    emit changed();
}

void QrScannerViewModel::back() {
    if (_screens->navigator) _screens->navigator->pop();
}

void QrScannerViewModel::_readImageFile() {
    if (_done) return;
    // Read afresh each time: the file may be replaced while the page is open.
    QImageReader reader(_screens->scannerImage);
    const QImage image = reader.read();
    if (image.isNull()) return;
    _show(image);
    takePicture(image);
}

// Shows a picture of the file in the page's video output, as a camera would.
void QrScannerViewModel::_show(const QImage& image) {
    if (!_sink) return;
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    QVideoFrame frame(QVideoFrameFormat(rgba.size(), QVideoFrameFormat::Format_RGBA8888));
    if (!frame.map(QVideoFrame::WriteOnly)) return;
    const qsizetype rowBytes = std::min<qsizetype>(rgba.bytesPerLine(), frame.bytesPerLine(0));
    for (int y = 0; y < rgba.height(); ++y)
        std::memcpy(frame.bits(0) + qsizetype(y) * frame.bytesPerLine(0), rgba.constScanLine(y), size_t(rowBytes));
    frame.unmap();
    _sink->setVideoFrame(frame);
}

void QrScannerViewModel::takePicture(const QImage& image) {
    if (_busy || _done) return;
    _busy = true;
    emit pictureForDecoder(image);
}

void QrScannerViewModel::_onFrame(const QVideoFrame& frame) {
    // Frames the file source shows itself are decoded from the file already.
    if (_imageTimer || _busy || _done || !frame.isValid()) return;
    _busy = true;
    emit frameForDecoder(frame);
}

void QrScannerViewModel::_onDecoded(const QStringList& texts) {
    _busy = false;
    if (_done) return;
    for (const auto& text : texts) {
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
