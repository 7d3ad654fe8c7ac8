#pragma once

#include <QQuickPaintedItem>
#include <QQmlEngine>

namespace vxgo {

// A QR code (error correction L, smallest version that holds the text)
// drawn as sharp black modules on white, centred in the item with a quiet
// zone of four modules. Modules are whole pixels wide where the item is big
// enough, and never smoothed, so that a camera reads the code off a screen.
class QrCodeItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // Modules per side without the quiet zone (0 for no text; tests).
    Q_PROPERTY(int moduleCount READ moduleCount NOTIFY textChanged)

public:
    static constexpr int kQuietZone = 4;

    explicit QrCodeItem(QQuickItem* parent = nullptr);

    QString text() const { return _text; }
    void setText(const QString& text);
    int moduleCount() const { return _size; }

    void paint(QPainter* painter) override;

    // The modules of `text`, row by row (true = dark), and their count per
    // side; empty for text that does not fit a QR code.
    static QVector<bool> modulesFor(const QString& text, int* size);

signals:
    void textChanged();

private:
    QString _text;
    QVector<bool> _modules;
    int _size = 0;
};

}  // namespace vxgo
