// The QR scanner's image file: whatever bytes it holds go through what the
// scanner's decoding thread does with them (Qt's image readers with the
// scanner's size limits, the frame for the page's video output, the QR
// reader). A picture is never bigger than the limits allow, and its frame
// has its size.

#include "features/attendance/scanner/qr_frame_decoder.h"
#include "support/fuzz_support.h"

#include <QBuffer>

#include <atomic>

// Qt's JPEG reader loads libjpeg at run time, and the leak checker of
// GCC 12 and clang 14 misreads such a library's thread-local storage at
// exit ("Tracer caught signal 11") once Qt's image threads have run.
// Dynamic thread-local storage is then left out of the leak check's roots.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vxgo::fuzz::ensureApplication();
    QBuffer buffer;
    buffer.setData(vxgo::fuzz::bytesOf(data, size));
    buffer.open(QIODevice::ReadOnly);
    const QImage picture = vxgo::readScannerPicture(&buffer);
    if (picture.isNull()) return 0;
    if (qint64(picture.width()) * picture.height() > vxgo::kScannerMaxPixels)
        vxgo::fuzz::fail("a picture above the size limit",
                         QStringLiteral("%1 x %2").arg(picture.width()).arg(picture.height()));

    vxgo::ScanRequest request;
    request.picture = picture;
    request.show = true;
    const std::atomic<bool> cancelled{false};
    QSize shownSize;
    vxgo::scan(request, cancelled, [&shownSize](const QVideoFrame& frame) { shownSize = frame.size(); });
    if (shownSize != picture.size()) vxgo::fuzz::fail("no frame of the picture's size to show");
    return 0;
}
