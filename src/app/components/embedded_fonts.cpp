/*
 * Registers the fonts in the program's resources with Qt's font database, giving the icon font
 * another family name on the way. registerEmbeddedFonts walks the resource directory and passes
 * the icon font through withFamilyRenamed, which asks namingTable where the names lie and
 * overwrites matching strings byte for byte. Nothing in the font moves or changes size, so the
 * offsets stored in it stay valid.
 */
#include "app/components/embedded_fonts.h"

#include <QDirIterator>
#include <QFontDatabase>
#include <QResource>

#include <algorithm>
#include <array>
#include <mutex>
#include <optional>
#include <utility>

namespace vxgo {
namespace {

// Font files store numbers high byte first. The casts to quint8 keep a byte of 0x80 or more from
// being sign-extended where char is signed: 01 F0 gives 0x01F0, or 496. The caller checks that
// both bytes exist.
quint16 be16(const QByteArray& data, qsizetype at) {
    return quint16((quint8(data[at]) << 8) | quint8(data[at + 1]));
}

quint32 be32(const QByteArray& data, qsizetype at) {
    return (quint32(be16(data, at)) << 16) | be16(data, at + 2);
}

// Where the naming table lies in the file: {offset, length}, or nothing.
std::optional<std::pair<qsizetype, qsizetype>> namingTable(const QByteArray& font) {
    if (font.size() < 12) return std::nullopt;
    const int tables = be16(font, 4);
    // The header takes 12 bytes and each directory record 16, so a font with 10 tables needs at
    // least 172 bytes before the loop may read its records.
    if (font.size() < 12 + qsizetype(tables) * 16) return std::nullopt;
    for (int i = 0; i < tables; ++i) {
        const qsizetype record = 12 + qsizetype(i) * 16;
        if (font.mid(record, 4) != "name") continue;
        const qsizetype offset = be32(font, record + 8);
        const qsizetype length = be32(font, record + 12);
        // The first test keeps the subtraction in the second from going negative.
        if (offset > font.size() || length > font.size() - offset) return std::nullopt;
        return std::pair{offset, length};
    }
    return std::nullopt;
}

QByteArray utf16(QStringView text) {
    QByteArray bytes;
    for (const QChar c : text) {
        bytes += char(c.unicode() >> 8);
        bytes += char(c.unicode() & 0xff);
    }
    return bytes;
}

}  // namespace

QByteArray withFamilyRenamed(QByteArray font, QStringView from, QStringView to) {
    if (from.size() != to.size()) return font;
    const auto table = namingTable(font);
    if (!table || table->second < 6) return font;
    const auto [start, length] = *table;
    const int records = be16(font, start + 2);
    const qsizetype strings = start + be16(font, start + 4);
    if (6 + qsizetype(records) * 12 > length) return font;

    // Family, full name, typographic family, WWS family.
    constexpr std::array kFamilyNames{1, 4, 16, 21};
    const QByteArray wideFrom = utf16(from), wideTo = utf16(to);
    const QByteArray narrowFrom = from.toLatin1(), narrowTo = to.toLatin1();
    for (int i = 0; i < records; ++i) {
        const qsizetype record = start + 6 + qsizetype(i) * 12;
        const int platform = be16(font, record);
        const int nameId = be16(font, record + 6);
        if (std::find(kFamilyNames.begin(), kFamilyNames.end(), nameId) == kFamilyNames.end()) continue;
        const qsizetype at = strings + be16(font, record + 10);
        const qsizetype size = be16(font, record + 8);
        if (at < start || at + size > start + length) continue;
        // Platforms 0 and 3 hold UTF-16, so a 14-letter name takes 28 bytes there and 14
        // elsewhere.
        const bool wide = platform == 0 || platform == 3;
        const QByteArray& needle = wide ? wideFrom : narrowFrom;
        const QByteArray& replacement = wide ? wideTo : narrowTo;
        // Only whole characters: a UTF-16 match must start on an even byte.
        for (qsizetype found = font.indexOf(needle, at); found >= 0 && found + needle.size() <= at + size;
             found = font.indexOf(needle, found + 1)) {
            // The loop still steps to found + 1, so a match at an odd offset does not hide a
            // proper one after it.
            if (wide && (found - at) % 2 != 0) continue;
            font.replace(found, replacement.size(), replacement);
        }
    }
    return font;
}

void registerEmbeddedFonts() {
    static std::once_flag once;
    std::call_once(once, [] {
        QDirIterator fonts(QStringLiteral(":/qt/qml/Vxgo/fonts"), QDirIterator::Subdirectories);
        while (fonts.hasNext()) {
            const QString path = fonts.next();
            const QResource font(path);
            if (!font.isValid() || font.size() == 0) continue;
            QByteArray data;
            // fromRawData wraps the resource's bytes without copying them. The first write during
            // a rename detaches the array, so the resource itself is not written to.
            if (font.compressionAlgorithm() == QResource::NoCompression)
                data = QByteArray::fromRawData(reinterpret_cast<const char*>(font.data()), qsizetype(font.size()));
            else
                data = font.uncompressedData();
            if (path.contains(QLatin1String("MaterialIcons")))
                data = withFamilyRenamed(data, kIconFontFamily, kIconFamily);
            QFontDatabase::addApplicationFontFromData(data);
        }
    });
}

}  // namespace vxgo
