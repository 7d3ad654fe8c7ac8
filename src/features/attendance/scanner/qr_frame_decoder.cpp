// Texts of ZXing results as UTF-8 std::string.
#define ZX_USE_UTF8 1

#include "features/attendance/scanner/qr_frame_decoder.h"

#include <ZXing/ReadBarcode.h>

namespace vxgo {

QStringList decodeQrCodes(const QImage& image) {
    if (image.isNull()) return {};
    // The decoder reads luminance only; a grayscale copy also fixes the
    // row layout whatever format the camera or the file delivered.
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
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

}  // namespace vxgo
