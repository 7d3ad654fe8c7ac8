#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QVideoFrame>

#include <atomic>
#include <functional>

class QIODevice;

namespace vxgo {

// What the scanner's decoding thread does. Everything here is safe to call
// from any thread and touches no object of the window's.

// The texts of the QR codes in a picture, in the decoder's order (empty
// texts included).
QStringList decodeQrCodes(const QImage& image);

// Pictures up to a camera's usual 12 megapixels (4000 × 3000) are decoded at
// their size; bigger ones, up to 64 megapixels (8000 × 8000), are read
// scaled down to 12 megapixels, which also keeps an 8000 × 6000 photograph
// within the memory Qt's readers may allocate for one picture. A file that
// declares more is not read at all: its few bytes could otherwise make the
// reader inflate billions of pixels.
inline constexpr qint64 kScannerFullSizePixels = 4000 * 3000;
inline constexpr qint64 kScannerMaxPixels = 8000 * 8000;

// The picture in the bytes of an image file, as the scanner reads it; null
// when they hold no picture Qt can read or declare one too big (above).
QImage readScannerPicture(QIODevice* device);

// A bigger image file is not read: the largest picture the scanner takes,
// 64 megapixels, fills 192 MB uncompressed at 24 bits a pixel.
inline constexpr qint64 kScannerMaxFileBytes = 256 * 1024 * 1024;

// The picture as a frame for the page's video output.
QVideoFrame videoFrameOf(const QImage& image);

// The image file as last looked at: it is read again only when either
// changes.
struct ImageFileStamp {
    QDateTime modified;
    qint64 size = -1;
    friend bool operator==(const ImageFileStamp&, const ImageFileStamp&) = default;
};

// One piece of work for the decoding thread: the image file (read only when
// its stamp differs from `known`), a camera frame, or a picture.
struct ScanRequest {
    QString file;
    ImageFileStamp known;
    QVideoFrame frame;
    QImage picture;
    // Also make the frame for the page's video output (for `shown`, below).
    bool show = false;
};

struct ScanOutcome {
    bool fileChecked = false;  // the request was the image file's
    bool fileRead = false;     // the file had changed and was read
    ImageFileStamp stamp;      // the file's stamp to compare the next time with
    QStringList texts;
};

// Does the request's work; `cancelled` is looked at between its steps (the
// page closed), after which the rest is skipped. The frame for the video
// output goes to `shown` as soon as it is made, before the decoding, so the
// picture need not wait for the QR reader. Never throws.
using ShownFrame = std::function<void(const QVideoFrame& frame)>;
ScanOutcome scan(const ScanRequest& request, const std::atomic<bool>& cancelled, const ShownFrame& shown = {});

}  // namespace vxgo
