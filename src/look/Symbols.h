#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QString>

namespace tessaryn {

// The one place where the symbol names the windows use ("key.fill", "sparkles", ...) become
// glyphs. Glyphs come from the Material Icons font that Debian ships
// (fonts-material-design-icons-iconfont, Apache-2.0); each symbol is the font's ligature name,
// which the font shapes into one glyph.
class Symbols {
public:
    // The font family to draw glyph() with. Loads the font file at first use when fontconfig
    // does not know it.
    static QString fontFamily();
    // Whether the icon font could be found.
    static bool isAvailable();

    // The text that draws the symbol in fontFamily(); empty for an unknown name.
    static QString glyph(const QString &symbolName);
    // Every symbol name with its ligature.
    static const QHash<QString, QString> &table();

    // The symbol drawn in one colour on a transparent square of `size` pixels (tray icons).
    static QImage render(const QString &symbolName, int size, const QColor &color);
};

} // namespace tessaryn
