// Texts of ZXing results as UTF-8 std::string.
#define ZX_USE_UTF8 1

#include "features/attendance/scanner/qr_frame_decoder.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QVideoFrameFormat>

#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vxgo {

QStringList decodeQrCodes(const QImage& image) {
    if (image.isNull()) return {};
    // The decoder reads luminance only; a grayscale copy also fixes the
    // row layout whatever format the camera or the file delivered.
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    if (gray.isNull()) return {};
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    QStringList texts;
    for (const auto& result : ZXing::ReadBarcodes(view, hints))
        if (result.isValid()) texts << QString::fromStdString(result.text());
    return texts;
}

QImage readScannerPicture(QIODevice* device) {
    // By content only: the file's name says nothing reliable.
    QImageReader reader(device);
    const QSize declared = reader.size();
    if (declared.isValid()) {
        const qint64 pixels = qint64(declared.width()) * declared.height();
        if (pixels > kScannerMaxPixels) return {};
        if (pixels > kScannerFullSizePixels) {
            const double factor = std::sqrt(double(kScannerFullSizePixels) / double(pixels));
            reader.setScaledSize(QSize(std::max(1, int(declared.width() * factor)),
                                       std::max(1, int(declared.height() * factor))));
        }
    }
    // A format that does not tell its size before reading is held to the
    // allocation limit of Qt's readers.
    return reader.read();
}

QVideoFrame videoFrameOf(const QImage& image) {
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    if (rgba.isNull()) return {};
    QVideoFrame frame(QVideoFrameFormat(rgba.size(), QVideoFrameFormat::Format_RGBA8888));
    if (!frame.map(QVideoFrame::WriteOnly)) return {};
    const qsizetype rowBytes = std::min<qsizetype>(rgba.bytesPerLine(), frame.bytesPerLine(0));
    for (int y = 0; y < rgba.height(); ++y)
        std::memcpy(frame.bits(0) + qsizetype(y) * frame.bytesPerLine(0), rgba.constScanLine(y), size_t(rowBytes));
    frame.unmap();
    return frame;
}

namespace {

// The image file's picture when it changed since `outcome.stamp` (which
// holds the known stamp on entry and the file's on return).
QImage readChangedFile(const QString& path, ScanOutcome& outcome) {
    outcome.fileChecked = true;
    const QFileInfo info(path);
    if (!info.exists()) {
        // Gone: whatever appears there next is new.
        outcome.stamp = {};
        return {};
    }
    const ImageFileStamp stamp{info.lastModified(), info.size()};
    if (stamp == outcome.stamp) return {};
    // The stamp is taken before the read: a file replaced meanwhile differs
    // from it and is read again the next time.
    outcome.stamp = stamp;
    outcome.fileRead = true;
    // The bytes are read first and the picture then from memory: Qt probes
    // its image readers under a lock of the whole process, which a slow
    // file (a network share, a pipe) would otherwise hold for every picture
    // the program reads or writes meanwhile.
    QFile file(path);
    if (stamp.size > kScannerMaxFileBytes || !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return {};
    QByteArray bytes;
    bytes.reserve(qsizetype(stamp.size));
    // In blocks: a pipe has no size to check first.
    char block[64 * 1024];
    for (qint64 n; (n = file.read(block, sizeof block)) > 0;) {
        if (bytes.size() + n > kScannerMaxFileBytes) return {};
        bytes.append(block, qsizetype(n));
    }
    file.close();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return readScannerPicture(&buffer);
}

}  // namespace

ScanOutcome scan(const ScanRequest& request, const std::atomic<bool>& cancelled, const ShownFrame& shown) {
    ScanOutcome outcome;
    outcome.stamp = request.known;
    try {
        QImage picture;
        if (!request.file.isEmpty())
            picture = readChangedFile(request.file, outcome);
        else if (request.frame.isValid())
            picture = request.frame.toImage();
        else
            picture = request.picture;
        if (picture.isNull() || cancelled) return outcome;
        if (request.show && shown) {
            const QVideoFrame frame = videoFrameOf(picture);
            if (frame.isValid()) shown(frame);
        }
        if (cancelled) return outcome;
        outcome.texts = decodeQrCodes(picture);
    } catch (...) {
        // Out of memory on a huge picture, or the reader failing in a way
        // of its own: no text, and the scanner goes on.
        outcome.texts.clear();
    }
    return outcome;
}

}  // namespace vxgo
