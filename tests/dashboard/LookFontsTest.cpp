// Which installed face draws each kind of character the windows show, once the look engine
// has set up the fallbacks.
#include "look/LookEngine.h"

#include <QFont>
#include <QGlyphRun>
#include <QQmlEngine>
#include <QRawFont>
#include <QSet>
#include <QTextLayout>

#include <gtest/gtest.h>

using namespace tessaryn;

namespace {

// The faces whose glyphs draw `text` in `family` at 12 px.
QSet<QString> facesFor(const QString &family, const QString &text)
{
    QFont font(family);
    font.setPixelSize(12);
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QSet<QString> faces;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        for (quint32 glyph : run.glyphIndexes()) {
            if (!run.rawFont().boundingRect(glyph).isEmpty()) // a variation selector draws nothing
                faces.insert(run.rawFont().familyName());
        }
    }
    return faces;
}

} // namespace

TEST(LookFonts, EmojiKeyGlyphsAndChineseEachComeFromOneFaceThatDrawsThemWhole)
{
    QQmlEngine engine;
    configureLookEngine(engine);
    const struct {
        const char *family;
        QString text;
        QString face;
    } cases[] = {
        // The three section marks of the help are all colour emoji, the keyboard too.
        {"Lato", QStringLiteral("\u2328\uFE0F"), QStringLiteral("Noto Color Emoji")},
        {"Lato", QStringLiteral("\U0001F680\U0001F4A1"), QStringLiteral("Noto Color Emoji")},
        // The four modifier glyphs of the help come from one face, so they share a size.
        {"Lato", QStringLiteral("\u2318\u2325\u21E7\u2303"), QStringLiteral("DejaVu Sans")},
        {"Lato", QStringLiteral("\u753B\uFF08\u3001\u300C"), QStringLiteral("Noto Sans CJK SC")},
        {"Lato", QStringLiteral("Use 'draw'"), QStringLiteral("Lato")},
        // The keycaps draw every key glyph from the monospaced face itself.
        {"DejaVu Sans Mono", QStringLiteral("\u238B\u2318\u2325\u21E7\u2303\u21A9\u21E5\u232B"),
         QStringLiteral("DejaVu Sans Mono")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(facesFor(QString::fromLatin1(c.family), c.text), QSet<QString>{c.face}) << c.text.toStdString();
}
