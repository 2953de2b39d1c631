#include "look/Symbols.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QGlyphRun>
#include <QTextLayout>

using namespace tessaryn;

// Every symbol the windows name is one glyph of the icon font, not a word drawn in letters.
TEST(Symbols, EverySymbolIsOneGlyphOfTheIconFont)
{
    ASSERT_TRUE(Symbols::isAvailable()) << "fonts-material-design-icons-iconfont is missing";
    QFont font(Symbols::fontFamily());
    font.setPixelSize(24);
    for (auto it = Symbols::table().cbegin(); it != Symbols::table().cend(); ++it) {
        QTextLayout layout(it.value(), font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        qsizetype glyphs = 0;
        for (const QGlyphRun &run : layout.glyphRuns()) {
            EXPECT_EQ(run.rawFont().familyName(), Symbols::fontFamily()) << it.key().toStdString();
            glyphs += run.glyphIndexes().size();
        }
        EXPECT_EQ(glyphs, 1) << it.key().toStdString() << " -> " << it.value().toStdString();
    }
    EXPECT_EQ(Symbols::glyph(QStringLiteral("no.such.symbol")), QString());
    const QImage icon = Symbols::render(QStringLiteral("key.fill"), 32, Qt::white);
    EXPECT_EQ(icon.size(), QSize(32, 32));
    EXPECT_GT(qAlpha(icon.pixel(16, 16)) + qAlpha(icon.pixel(10, 16)) + qAlpha(icon.pixel(22, 16)), 0);
}
