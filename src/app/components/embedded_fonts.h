#pragma once

#include <QByteArray>
#include <QStringView>

namespace vxgo {

// The family the program's icon font is registered under (the theme's
// `iconFamily`). The font itself is Material Icons; a system copy of it (the
// Debian package installs TTF, WOFF and WOFF2 files) is also called
// "Material Icons", and the font database then preferred a compressed system
// file to the program's own, decompressing it on the first icon drawn. The
// program's copy therefore carries a name no system font has, of the same
// length as the original so that it can be renamed in place.
inline constexpr char16_t kIconFamily[] = u"Vxgo App Icons";
inline constexpr char16_t kIconFontFamily[] = u"Material Icons";

// Registers the fonts stored, uncompressed, in the program's resources with
// the font database (the icon font under `kIconFamily`). Reads them in place;
// the renamed icon font is the one copy. Safe to call from any thread and
// more than once: the first call does the work.
void registerEmbeddedFonts();

// `font` (a TrueType or OpenType file) with every family and full name that
// reads `from` (name records 1, 4, 16 and 21, in UTF-16 or Mac Roman)
// renamed to `to`. The two names must have the same length, as the strings
// are rewritten in place; otherwise, or when the file is not a font, it is
// returned unchanged.
QByteArray withFamilyRenamed(QByteArray font, QStringView from, QStringView to);

}  // namespace vxgo
