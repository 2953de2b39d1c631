#include "model/HistoryManager.h"
#include "model/StyleSummary.h"

#include <gtest/gtest.h>

using namespace tessaryn;

namespace {

QList<HistoryEntry> entries(const QStringList &inputs)
{
    QList<HistoryEntry> out;
    for (const QString &input : inputs) {
        HistoryEntry e;
        e.id = QUuid::createUuid();
        e.inputText = input;
        out.append(e);
    }
    return out;
}

std::optional<QString> summary(const QStringList &inputs, int64_t limit = 20)
{
    return StyleSummary::compute(entries(inputs), limit);
}

QStringList lines(const QStringList &inputs, int64_t limit = 20)
{
    const auto text = summary(inputs, limit);
    return text ? text->split('\n') : QStringList{};
}

// The line that starts with the given label, e.g. "Language: ".
QString line(const QStringList &inputs, const QString &label)
{
    for (const QString &l : lines(inputs))
        if (l.startsWith(label))
            return l;
    return {};
}

} // namespace

TEST(StyleSummary, NothingToSummarise)
{
    EXPECT_FALSE(summary({}));
    EXPECT_FALSE(summary({"   ", "\n\t"}));
    for (const int64_t limit : {int64_t(0), int64_t(-1), std::numeric_limits<int64_t>::min()})
        EXPECT_FALSE(summary({"hello"}, limit)) << limit;
}

TEST(StyleSummary, ChineseFormalExample)
{
    EXPECT_EQ(summary({"您好，请您帮忙看看"}),
              "Typical length: short.\nLanguage: zh.\nTone: formal.\nEmoji: none.");
}

TEST(StyleSummary, LengthWords)
{
    struct Case {
        QStringList inputs;
        const char *word;
    };
    const auto chars = [](int n) { return QString(n, QChar('x')); };
    for (const Case &c : std::vector<Case>{{{chars(59)}, "short"},
                                           {{chars(60)}, "medium"},
                                           {{chars(179)}, "medium"},
                                           {{chars(180)}, "long"},
                                           {{chars(60), chars(60), chars(61)}, "medium"},
                                           // Grapheme clusters: an emoji with a skin tone counts once.
                                           {{QString(60, QChar('x')).replace(0, 1, "👍🏽")}, "medium"},
                                           {{"  " + chars(58)}, "medium"}})
        EXPECT_EQ(line(c.inputs, "Typical length: "), QString("Typical length: %1.").arg(c.word));
}

TEST(StyleSummary, LanguageWords)
{
    struct Case {
        int cjk;
        int latin;
        const char *word;
    };
    for (const Case &c : std::vector<Case>{{10, 5, "mixed"}, {10, 21, "en"}, {11, 5, "zh"}, {0, 0, "mixed"}}) {
        const QString text = QString(c.cjk, QChar(0x4E2D)) + QString(c.latin, QChar('a')) + "123";
        EXPECT_EQ(line({text}, "Language: "), QString("Language: %1.").arg(c.word)) << c.cjk << "/" << c.latin;
    }
}

TEST(StyleSummary, ToneEmojiAndBullets)
{
    EXPECT_EQ(line({"Sincerely yours", "lol"}, "Tone: "), "Tone: neutral.");
    EXPECT_EQ(line({"Thanks! see you"}, "Tone: "), "Tone: casual.");
    EXPECT_EQ(line({"Best regards, Anna"}, "Tone: "), "Tone: formal.");
    EXPECT_EQ(line({"Best regards", "thx", "cheers"}, "Tone: "), "Tone: casual.");

    EXPECT_EQ(line({"ok 😀😀", "fine ☀"}, "Emoji: "), "Emoji: frequent.");
    EXPECT_EQ(line({"ok 😀", "fine ☀"}, "Emoji: "), "Emoji: some.");

    EXPECT_EQ(lines({"items:\n- one\n- two"}).size(), 5);
    EXPECT_EQ(lines({"items:\n- one"}).last(), "Formatting: uses bullets for lists.");
    EXPECT_EQ(lines({"items:\n• one"}).size(), 5);
    EXPECT_EQ(lines({"items:\n* one"}).size(), 5);
    EXPECT_EQ(lines({"- only a first hyphen"}).size(), 4);
    EXPECT_EQ(lines({"items:\n*one"}).size(), 4);
}

TEST(StyleSummary, OnlyTheNewestNonBlankInputsWithinTheLimit)
{
    // Newest first: 20 short English inputs, then five long Chinese ones that fall past the limit.
    QStringList inputs;
    for (int i = 0; i < 20; ++i)
        inputs << "hello there";
    inputs.insert(3, "   "); // blank inputs do not use up the limit
    for (int i = 0; i < 5; ++i)
        inputs << QString(300, QChar(0x4E2D));
    EXPECT_EQ(summary(inputs, 20), "Typical length: short.\nLanguage: en.\nTone: neutral.\nEmoji: none.");

    HistoryManager history(30);
    for (const HistoryEntry &e : entries({"第一条消息", "hello"}))
        history.addEntry(e);
    EXPECT_EQ(history.styleSummary(1), summary({"hello"}, 1)); // the newest entry only
}
