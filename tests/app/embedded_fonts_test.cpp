/*
 * Checks the renaming of a font's family inside its bytes, and then that the program's fonts are
 * what its window really draws with. The first half builds tiny font files in memory, passes them
 * to withFamilyRenamed and compares whole files, so a stray changed byte fails. The second half
 * calls registerEmbeddedFonts() before asking Qt's font database, the QML theme and the controls
 * of a real window for their families.
 */
#include "app/components/embedded_fonts.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

namespace vxgo {
namespace {

// Font files store numbers high byte first: 0x409 becomes the bytes 04 09. Bits above the
// sixteenth are dropped without notice.
QByteArray be16(int v) {
    QByteArray bytes(2, '\0');
    bytes[0] = char(v >> 8);
    bytes[1] = char(v & 0xff);
    return bytes;
}
QByteArray be32(int v) { return be16(v >> 16) + be16(v & 0xffff); }

// For ASCII only: each character gets a zero high byte, so the 14 letters of "Material Icons" take
// 28 bytes.
QByteArray utf16(const char* text) {
    QByteArray out;
    for (const char* c = text; *c; ++c) {
        out += '\0';
        out += *c;
    }
    return out;
}

// The text is already encoded as its platform wants it: two bytes a character for 3, one byte for
// 1.
struct NameRecord {
    int platform;
    int nameId;
    QByteArray text;
};

// A font file of two tables: a naming table with the given records, and a
// "post" table that holds the old name too, which renaming must not touch.
QByteArray fontWith(const std::vector<NameRecord>& records) {
    QByteArray strings, recordBytes;
    for (const auto& r : records) {
        // Twelve bytes per record. The last number is where the text starts among the strings, so
        // it must be taken before the text is appended: the first test's first three records start
        // at 0, 28 and 42.
        recordBytes += be16(r.platform) + be16(r.platform == 3 ? 1 : 0) + be16(r.platform == 3 ? 0x409 : 0) +
                       be16(r.nameId) + be16(int(r.text.size())) + be16(int(strings.size()));
        strings += r.text;
    }
    // The third number says where the strings begin: after the 6-byte header and the records, so
    // at 66 for five records.
    const QByteArray name = be16(0) + be16(int(records.size())) + be16(6 + 12 * int(records.size())) + recordBytes + strings;
    const QByteArray post = "Material Icons";
    // The tables follow the 12-byte file header and two directory entries of 16 bytes each, so the
    // first starts at 44.
    const int nameAt = 12 + 2 * 16;
    const int postAt = nameAt + int(name.size());
    QByteArray file = be32(0x00010000) + be16(2) + be16(32) + be16(1) + be16(0);
    // An entry holds tag, checksum, offset and length. The checksums stay 0 in the input and in
    // the expected file alike.
    file += QByteArray("name") + be32(0) + be32(nameAt) + be32(int(name.size()));
    file += QByteArray("post") + be32(0) + be32(postAt) + be32(int(post.size()));
    return file + name + post;
}

// Both names have 14 characters, so the new one fits exactly over the old and no offset or length
// has to move.
TEST(EmbeddedFonts, RenamingRewritesTheFamilyNamesAndNothingElse) {
    const QByteArray before = fontWith({
        {3, 1, utf16("Material Icons")},          // family
        {1, 4, "Material Icons"},                 // full name, Mac Roman
        {3, 16, utf16("Material Icons")},         // typographic family
        {3, 2, utf16("Material Icons")},          // subfamily: not a family name
        {3, 6, utf16("MaterialIcons-Regular")},   // PostScript name
    });
    const QByteArray after = withFamilyRenamed(before, u"Material Icons", u"Vxgo App Icons");

    const QByteArray expected = fontWith({
        {3, 1, utf16("Vxgo App Icons")},
        {1, 4, "Vxgo App Icons"},
        {3, 16, utf16("Vxgo App Icons")},
        {3, 2, utf16("Material Icons")},
        {3, 6, utf16("MaterialIcons-Regular")},
    });
    EXPECT_EQ(after, expected);
    EXPECT_TRUE(after.endsWith("Material Icons"));  // the other table
}

TEST(EmbeddedFonts, WhatCannotBeRenamedInPlaceIsLeftAsItIs) {
    const QByteArray font = fontWith({{3, 1, utf16("Material Icons")}});
    // Cuts the file in the middle of the first directory entry, 8 bytes after the 12-byte header.
    QByteArray truncatedDirectory = font.left(20);
    QByteArray tableBeyondTheEnd = font;
    // The length is the last field of the first entry, at 12 + 12 = 24. One mebibyte reaches far
    // beyond this small file.
    tableBeyondTheEnd.replace(12 + 12, 4, be32(1 << 20));  // the naming table's length
    const struct {
        const char* what;
        QByteArray font;
        const char16_t* to;
    } cases[] = {
        {"a name of another length", font, u"Icons"},
        {"no font at all", QByteArray("not a font"), u"Vxgo App Icons"},
        {"an empty file", QByteArray(), u"Vxgo App Icons"},
        {"a table directory cut short", truncatedDirectory, u"Vxgo App Icons"},
        {"a naming table past the end of the file", tableBeyondTheEnd, u"Vxgo App Icons"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Whatever the obstacle, the input comes back byte for byte, with no partial renaming.
        EXPECT_EQ(withFamilyRenamed(c.font, u"Material Icons", c.to), c.font);
    }
}

// The program's fonts, as the window finds them: the icon font under the
// program's own name with its glyphs, next to any system copy.
TEST(EmbeddedFonts, TheProgramsIconFontIsFoundUnderItsOwnName) {
    registerEmbeddedFonts();

    const QString family = QString::fromUtf16(kIconFamily);
    EXPECT_EQ(QFontDatabase::families().count(family), 1);
    QFont icons(family);
    icons.setPixelSize(24);
    // QFont only repeats the name asked for; QFontInfo tells which font was matched, so a silent
    // fallback shows here.
    EXPECT_EQ(QFontInfo(icons).family(), family);
    EXPECT_TRUE(QFontMetrics(icons).inFontUcs4(0xe88a));  // "home"
    EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("Inter")));

    // And the pages ask for it by that name.
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent theme(&engine);
    theme.setData("import QtQuick\nimport Vxgo.Components\nQtObject { property string family: Theme.iconFamily }",
                  QUrl(QStringLiteral("qrc:/embedded_fonts_test/Probe.qml")));
    // Null when the QML does not compile. Declared after the engine, so the object is destroyed
    // before it.
    const std::unique_ptr<QObject> probe(theme.create());
    ASSERT_TRUE(probe) << theme.errorString().toStdString();
    EXPECT_EQ(probe->property("family").toString(), family);
}

// Pages and components name no font family: they draw in the window's,
// and so do the dialogs, which live in the window's overlay, with their
// fields and buttons.
TEST(EmbeddedFonts, TheWindowsFamilyReachesPagesDialogsAndTheirControls) {
    registerEmbeddedFonts();
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.loadData(R"(
import QtQuick
import QtQuick.Controls
import Vxgo.Components
ApplicationWindow {
    width: 400; height: 400; visible: true
    font.family: Theme.fontFamily
    property QtObject probe0: pageLabel
    property QtObject probe1: fieldName
    property QtObject probe2: field
    property QtObject probe3: button
    property alias dialog: dialog
    Label { id: pageLabel; text: "Equipo" }
    AppDialog {
        id: dialog
        title: "Crear cuadrilla"
        LabelledField {
            id: fieldName
            label: "Nombre de la cuadrilla"
            DialogTextField { id: field }
        }
        buttons: [ DialogButton { id: button; text: "Crear" } ]
    }
}
)");
    ASSERT_FALSE(engine.rootObjects().isEmpty());
    // Ids in QML are not reachable from C++, so the window exposes the items to check as
    // properties.
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    ASSERT_NE(window, nullptr);
    QObject* dialog = window->property("dialog").value<QObject*>();
    ASSERT_NE(dialog, nullptr);
    // Opening may be animated, so the checks wait until the dialog reports itself open.
    QMetaObject::invokeMethod(dialog, "open");
    ASSERT_TRUE(test::waitUntil([&] { return dialog->property("opened").toBool(); }));

    const std::string family = "Inter";
    EXPECT_EQ(dialog->property("font").value<QFont>().family().toStdString(), family);
    for (const char* name : {"probe0", "probe1", "probe2", "probe3"}) {
        QObject* probe = window->property(name).value<QObject*>();
        ASSERT_NE(probe, nullptr) << name;
        // The field's name is a Label inside the LabelledField's column.
        QObject* drawn = probe;
        if (auto* item = qobject_cast<QQuickItem*>(probe); item && !probe->property("font").isValid())
            drawn = item->childItems().value(0);
        // Also catches an item without children, for which value(0) gives null.
        ASSERT_NE(drawn, nullptr);
        const QFont font = drawn->property("font").value<QFont>();
        SCOPED_TRACE(drawn->metaObject()->className());
        EXPECT_EQ(font.family().toStdString(), family);
        // The line above proves the request was inherited; this one proves the font behind it
        // exists and is used.
        EXPECT_EQ(QFontInfo(font).family().toStdString(), family);
    }
}

}  // namespace
}  // namespace vxgo
