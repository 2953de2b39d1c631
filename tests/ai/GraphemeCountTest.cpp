#include "model/GraphemeCount.h"

#include <QList>
#include <QStringList>

#include <gtest/gtest.h>

using namespace tessaryn;

TEST(Graphemes, CountsAndCutsUserPerceivedCharacters)
{
    const QString family = QString::fromUtf8("👨‍👩‍👧"); // one character, eight UTF-16 units
    const QString text = QStringLiteral("ab") + family + QString::fromUtf8("e\u0301") + "z";
    EXPECT_EQ(graphemeCount(text), 5);
    EXPECT_EQ(graphemeCount(text, 3), 3);
    EXPECT_EQ(graphemeLeft(text, 3), QStringLiteral("ab") + family);
    EXPECT_EQ(graphemeLeft(text, 4), QStringLiteral("ab") + family + QString::fromUtf8("e\u0301"));
    EXPECT_EQ(graphemeLeft(text, 99), text);
    EXPECT_EQ(graphemeLeft(text, 0), QString());
}

namespace {
// Cluster ends of the whole text, as the boundary finder sees it.
QList<qsizetype> referenceEnds(const QString &text)
{
    QList<qsizetype> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype at;
    while ((at = finder.toNextBoundary()) > 0)
        ends.append(at);
    return ends;
}
} // namespace

TEST(Graphemes, BoundedCountsAgreeWithTheWholeTextAtEveryBound)
{
    // Each piece joins its neighbours in its own way: combining marks after plain letters, a
    // joiner before a pictograph that is itself below U+0300, flags in pairs, Hangul jamo,
    // a prepended mark, CR LF, kana with a voicing mark, and a mark at the very end.
    const QStringList pieces = {
        QStringLiteral("abc"), QString::fromUtf8("e\u0301\u0302"), QString::fromUtf8("👨‍👩‍👧"),
        QString::fromUtf8("😀\u200D©"), QString::fromUtf8("🇫🇷🇩🇪🇮"), QString::fromUtf8("\u1100\u1161\u11A8"),
        QString::fromUtf8("\u0600a"), QStringLiteral("\r\n\n\r"), QString::fromUtf8("か\u3099漢字"),
        QString::fromUtf8("क्षि"), QString::fromUtf8("ไทย"), QString::fromUtf8("x\u20DD"),
    };
    QStringList texts = pieces;
    for (const QString &a : pieces)
        for (const QString &b : pieces)
            texts.append(a + b + a);
    // A cluster far longer than any window the count reads at once, and long mixed text.
    texts.append(QStringLiteral("a") + QString(5000, QChar(0x0301)) + QStringLiteral("b"));
    QString mixed;
    for (int i = 0; i < 200; ++i)
        mixed += pieces[i % pieces.size()] + pieces[(i * 7) % pieces.size()];
    texts.append(mixed);
    texts.append(mixed + QString::fromUtf8("\u0301"));

    for (const QString &text : texts) {
        const QList<qsizetype> ends = referenceEnds(text);
        ASSERT_EQ(graphemeCount(text), ends.size()) << text.toStdString();
        for (qsizetype bound = 0; bound <= ends.size() + 1; ++bound) {
            const qsizetype expected = std::min(bound, ends.size());
            ASSERT_EQ(graphemeCount(text, bound), expected) << text.toStdString() << " bound " << bound;
            const QString left = bound == 0 ? QString() : expected == ends.size() ? text : text.left(ends[expected - 1]);
            ASSERT_EQ(graphemeLeft(text, bound), left) << text.toStdString() << " bound " << bound;
        }
    }
}
