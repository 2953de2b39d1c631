#include "engine/InputStateMachine.h"

#include <gtest/gtest.h>

#include <QTextBoundaryFinder>

#include <algorithm>

using namespace tessaryn;
using M = InputStateMachine;

namespace {
std::string s(const std::optional<QString> &text) { return text ? text->toStdString() : "<none>"; }
AccessibilityTextSnapshot snap(QString value, std::optional<TextRange> range = std::nullopt, qsizetype offset = 0)
{
    return {std::move(value), range, offset};
}
} // namespace

TEST(TypedInput, CharacterDiff)
{
    const QString family = QStringLiteral("👨‍👩‍👧");
    const struct {
        const char *name;
        QString before, after;
        qsizetype limit;
        std::optional<QString> inserted;
    } cases[] = {
        {"into an empty field", "", "hello", 100, QStringLiteral("hello")},
        {"between second and third", "abc", "abXc", 100, QStringLiteral("X")},
        {"suffix stops where the prefix ends", "aaa", "aaaa", 100, QStringLiteral("a")},
        {"canonically equal", QStringLiteral("e\u0301"), QStringLiteral("é"), 100, QString()},
        {"emoji between emoji", QStringLiteral("😀😀"), QStringLiteral("😀") + family + QStringLiteral("😀"), 100, family},
        {"nothing typed", "same", "same", 100, QString()},
        {"over the limit", "abc", "abcd", 3, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(M::characterDiff(c.before, c.after, c.limit), c.inserted) << c.name;
}

TEST(TypedInput, Utf16Window)
{
    const QString ten = QStringLiteral("0123456789");
    const QString pair = QStringLiteral("ab😀cd"); // the emoji is units 2 and 3
    const struct {
        const char *name;
        QString text;
        std::optional<TextRange> range;
        qsizetype radius;
        std::optional<QString> window;
    } cases[] = {
        {"whole text", ten, TextRange{4, 2}, 400, ten},
        {"no range: anchored at the end", ten, std::nullopt, 3, QStringLiteral("789")},
        {"around the selection end", ten, TextRange{4, 2}, 2, QStringLiteral("4567")},
        {"range beyond the text is clamped", ten, TextRange{40, 2}, 2, QStringLiteral("89")},
        {"inside a surrogate pair widens outwards", pair, TextRange{3, 0}, 1, QStringLiteral("😀")},
        {"radius zero", ten, std::nullopt, 0, std::nullopt},
        {"empty text", QString(), std::nullopt, 10, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(M::utf16Window(c.text, c.range, c.radius), c.window) << c.name << ": " << s(M::utf16Window(c.text, c.range, c.radius));
}

TEST(TypedInput, WindowsAndSelectionsCutAtTheWholeTextsCharacterBoundaries)
{
    // Only the characters near an offset are walked: every cut must still fall where a walk
    // over the whole text puts the boundaries, whatever clusters stand around it.
    const QString texts[] = {
        QStringLiteral("ab👨‍👩‍👧cd👍🏽e"),
        QStringLiteral("line\r\nnext\r\n\r\nend"),
        QStringLiteral("cafe\u0301 e\u0301\u0302\u0323z"),
        QStringLiteral("go 🇩🇪🇫🇷🇮🇹🇯 flags"),
        QStringLiteral("a\u200db\u200d©x©\u200d©"),
        QStringLiteral("\u1100\u1161\u11A8 \uD55C\uAE00 kana\u3042\u3099"),
        QStringLiteral("नमस्ते text ক্ষ"),
    };
    for (const QString &text : texts) {
        QList<qsizetype> bounds{0};
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        while (finder.toNextBoundary() != -1)
            bounds.append(finder.position());
        const auto atOrBefore = [&](qsizetype o) { return *std::prev(std::upper_bound(bounds.begin(), bounds.end(), o)); };
        const auto atOrAfter = [&](qsizetype o) { return *std::lower_bound(bounds.begin(), bounds.end(), o); };
        const qsizetype n = text.size();
        for (qsizetype o = 0; o <= n; ++o) {
            for (const qsizetype radius : {1, 2, 3}) {
                const qsizetype start = atOrBefore(qMax<qsizetype>(o - radius, 0));
                const qsizetype end = atOrAfter(qMin(o + radius, n));
                EXPECT_EQ(M::utf16WindowRange(text, TextRange{o, 0}, radius), (TextRange{start, end - start}))
                    << text.toStdString() << " at " << o << " radius " << radius;
            }
            if (o < n) {
                const qsizetype start = atOrBefore(o);
                EXPECT_EQ(M::snapshotSelection(snap(text, TextRange{o, 1})), text.mid(start, atOrAfter(o + 1) - start))
                    << text.toStdString() << " at " << o;
            }
        }
    }
}

TEST(TypedInput, SnapshotsOfLongFieldsAndWindowsDiffToTheTypedWordAlone)
{
    // 30000 units with a word typed at 10000: both whole texts are over the diff limit and the
    // windows around the caret start 5 units apart.
    const QString before = QString(10000, QLatin1Char('a')) + QString(20000, QLatin1Char('b'));
    QString after = before;
    after.insert(10000, QStringLiteral("hello"));
    EXPECT_EQ(M::insertedBetween(snap(before, TextRange{10000, 0}), snap(after, TextRange{10005, 0})),
              QStringLiteral("hello"));

    // Typed within the first 1600 units of a long field: both windows begin at the start.
    QString early = before;
    early.insert(100, QStringLiteral("word"));
    EXPECT_EQ(M::insertedBetween(snap(before, TextRange{100, 0}), snap(early, TextRange{104, 0})),
              QStringLiteral("word"));

    // Snapshots that are windows of the field, each around its own caret (an element without a
    // readable whole value): cut at the same field offset.
    const QString text = QStringLiteral("The quick brown fox jumps over the lazy dog, again and again.");
    QString typed = text;
    typed.insert(40, QStringLiteral("cat "));
    const qsizetype c1 = 40, c2 = 44;
    const auto window = [](const QString &t, qsizetype caret) {
        const qsizetype start = qMax<qsizetype>(0, caret - 12);
        return snap(t.mid(start, 24), TextRange{caret - start, 0}, start);
    };
    EXPECT_EQ(M::insertedBetween(window(text, c1), window(typed, c2)), QStringLiteral("cat "));
    // A plain difference of the two windows would have taken in text before the word.
    EXPECT_NE(M::characterDiff(window(text, c1).value, window(typed, c2).value, 100), QStringLiteral("cat "));
}

TEST(TypedInput, TheInsertedTextEndsAtTheFinalCaret)
{
    // Typed words that begin with the letters after them, typing over a selection whose
    // replacement shares its first word, and a caret moved before typing.
    const struct {
        const char *name;
        AccessibilityTextSnapshot initial, final;
        QString inserted;
    } cases[] = {
        {"before text with the same first letter", snap("then.", TextRange{0, 0}), snap("tomorrow then.", TextRange{9, 0}), "tomorrow "},
        {"before text with the same first letters", snap("me then", TextRange{0, 0}), snap("maybe me then", TextRange{6, 0}), "maybe "},
        {"over a selection", snap("Thanks for the update", TextRange{0, 21}), snap("Thanks a lot", TextRange{12, 0}), "Thanks a lot"},
        {"over a selection mid-text", snap("Re: Thanks for the update!", TextRange{4, 21}), snap("Re: Thanks a lot!", TextRange{16, 0}), "Thanks a lot"},
        {"the caret moved before typing", snap("then.", TextRange{5, 0}), snap("tomorrow then.", TextRange{9, 0}), "tomorrow "},
        {"repeated letters", snap("aaa", TextRange{3, 0}), snap("aaaa", TextRange{1, 0}), "a"},
        {"in a window of the field", snap("then. Bye", TextRange{0, 0}, 100), snap("tomorrow then. Bye", TextRange{9, 0}, 100), "tomorrow "},
    };
    for (const auto &c : cases)
        EXPECT_EQ(M::insertedBetween(c.initial, c.final), c.inserted) << c.name << ": " << s(M::insertedBetween(c.initial, c.final));
    // The request the text road takes from the same snapshots.
    EXPECT_EQ(M::resolveTypedInput(snap("tomorrow then.", TextRange{9, 0}), std::nullopt, snap("then.", TextRange{0, 0})),
              (M::TypedInput{"tomorrow ", 9}));
}

TEST(TypedInput, RequestsFromSnapshots)
{
    const auto field = snap(QStringLiteral("Dear Bob,"), TextRange{9, 0});
    const auto typedInto = snap(QStringLiteral("Dear Bob, thanks"), TextRange{16, 0});
    const auto selected = snap(QStringLiteral("Dear Bob,"), TextRange{5, 3});
    const auto blankSel = snap(QStringLiteral("a   b"), TextRange{1, 3});
    using Snap = std::optional<AccessibilityTextSnapshot>;
    const struct {
        const char *name;
        Snap initial, final;
        std::optional<QString> selection;
        std::optional<QString> typed;                 // typedTextBetweenSnapshots
        std::optional<M::TypedInput> resolved;        // resolveTypedInput
    } cases[] = {
        {"typed after existing text", field, typedInto, {}, QStringLiteral(" thanks"), M::TypedInput{" thanks", 7}},
        {"nothing typed, nothing selected: the whole field", field, field, {}, QStringLiteral("Dear Bob,"), std::nullopt},
        {"a selection left unchanged", selected, selected, {}, QStringLiteral("Bob"), M::TypedInput{"Bob", std::nullopt}},
        {"a selection given from outside wins over the snapshot's", selected, selected, QStringLiteral("  Dear "),
         QStringLiteral("Bob"), M::TypedInput{"Dear", std::nullopt}},
        {"a blank selection does not count", blankSel, blankSel, {}, QStringLiteral("a   b"), std::nullopt},
        {"no final snapshot", field, std::nullopt, {}, std::nullopt, std::nullopt},
        {"no initial snapshot: the field alone says nothing of the request", std::nullopt, typedInto, {}, std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(M::typedTextBetweenSnapshots(c.initial, c.final), c.typed) << c.name;
        EXPECT_EQ(M::resolveTypedInput(c.final, c.selection, c.initial), c.resolved) << c.name;
    }
}

TEST(TypedInput, StrategyLearningAndAscii)
{
    using Method = ReplacementStrategy::Method;
    const struct {
        QString text;
        std::optional<QString> selection;
        std::optional<qsizetype> typed;
        Method method;
        std::optional<int64_t> count;
    } strategies[] = {
        {"hello", std::nullopt, 5, Method::deleteChars, 5},
        {"Dear Bob,", std::nullopt, std::nullopt, Method::deleteChars, 9},
        {QStringLiteral("e\u0301👨‍👩‍👧"), std::nullopt, std::nullopt, Method::deleteChars, 2},
        {"x", QStringLiteral(" "), std::nullopt, Method::replaceSelection, std::nullopt},
        {"x", QString(), 0, Method::deleteChars, 0},
    };
    for (const auto &c : strategies) {
        const ReplacementStrategy got = M::replacementStrategyFor(c.text, c.selection, c.typed);
        EXPECT_EQ(got.method, c.method) << c.text.toStdString();
        EXPECT_EQ(got.deleteCharCount, c.count) << c.text.toStdString();
    }
    EXPECT_FALSE(M::shouldLearnInput(QStringLiteral("  \n"), false));
    EXPECT_FALSE(M::shouldLearnInput(QStringLiteral("nihao"), true));
    EXPECT_TRUE(M::shouldLearnInput(QStringLiteral("nihao"), false));
    EXPECT_TRUE(M::shouldLearnInput(QStringLiteral("你好"), true));
    EXPECT_TRUE(M::isASCIIOnly(QString()));
    EXPECT_FALSE(M::isASCIIOnly(QStringLiteral("café")));
}
