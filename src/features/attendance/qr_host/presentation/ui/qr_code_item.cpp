/*
 * Turns a text into a grid of QR modules and paints it. setText rebuilds the grid only when the
 * text changes and then asks for a repaint; paint reads the stored grid and works out the scale
 * afresh, so a new size needs no new encoding.
 */
#include "qr_code_item.h"

#include <QPainter>

#include <qrcodegen.hpp>

#include <cmath>

namespace vxgo {

QrCodeItem::QrCodeItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(false);
    setSmooth(false);
    // Promises that the item covers its whole area, which paint keeps by filling it white first.
    setOpaquePainting(true);
    setFillColor(Qt::white);
}

void QrCodeItem::setText(const QString& text) {
    if (text == _text) return;
    _text = text;
    // Grid and side length change together and before the signal, so a handler of textChanged
    // reads the new moduleCount.
    _modules = modulesFor(_text, &_size);
    emit textChanged();
    update();
}

QVector<bool> QrCodeItem::modulesFor(const QString& text, int* size) {
    *size = 0;
    if (text.isEmpty()) return {};
    try {
        const QByteArray utf8 = text.toUtf8();
        const auto code = qrcodegen::QrCode::encodeText(utf8.constData(), qrcodegen::QrCode::Ecc::LOW);
        const int n = code.getSize();
        QVector<bool> modules(n * n);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) modules[y * n + x] = code.getModule(x, y);
        *size = n;
        return modules;
    } catch (const std::exception&) {
        // Longer than the largest code holds: nothing to draw.
        return {};
    }
}

void QrCodeItem::paint(QPainter* painter) {
    const qreal side = std::min(width(), height());
    painter->fillRect(QRectF(0, 0, width(), height()), Qt::white);
    if (_size == 0 || side <= 0) return;
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);

    // Work in device pixels so that each module covers whole pixels of the
    // screen, also on scaled displays.
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const int total = _size + 2 * kQuietZone;
    const qreal deviceSide = side * dpr;
    // For example, 29 modules make a total of 37; an item 200 wide and high at ratio 1.5 has 300
    // device pixels, so a module gets 8, the code 232 and each margin 34, above the 32 that the
    // quiet zone needs.
    qreal module = std::floor(deviceSide / total);
    if (module < 1) module = deviceSide / total;  // too small for whole pixels
    const qreal drawn = module * _size;
    const qreal originX = std::round((width() * dpr - drawn) / 2);
    const qreal originY = std::round((height() * dpr - drawn) / 2);

    painter->save();
    // Cancels the device ratio, so the coordinates below count device pixels.
    painter->scale(1 / dpr, 1 / dpr);
    painter->setPen(Qt::NoPen);
    painter->setBrush(Qt::black);
    for (int y = 0; y < _size; ++y) {
        int x = 0;
        while (x < _size) {
            if (!_modules[y * _size + x]) {
                ++x;
                continue;
            }
            // One rectangle per run of dark modules.
            int end = x;
            while (end < _size && _modules[y * _size + end]) ++end;
            painter->drawRect(QRectF(originX + x * module, originY + y * module, (end - x) * module, module));
            x = end;
        }
    }
    painter->restore();
}

}  // namespace vxgo
