#include "ai/ImageRequestText.h"

#include <gtest/gtest.h>

using namespace tessaryn;

namespace {

struct RequestCase {
    const char *request;
    bool isImage;
    const char *cleaned;
};

} // namespace

TEST(ImageRequestText, TablesHaveTheirEntries)
{
    EXPECT_EQ(ImageRequestText::imageKeywordsZh.size(), 23);
    EXPECT_EQ(ImageRequestText::imageKeywordsEn.size(), 23);
    EXPECT_EQ(ImageRequestText::imageActionKeywordsZh.size(), 10);
    EXPECT_EQ(ImageRequestText::imageActionKeywordsEn.size(), 6);
    EXPECT_EQ(ImageRequestText::imageActionKeywordsPinyin.size(), 10);
    EXPECT_EQ(ImageRequestText::imageKeywordsPinyin.size(), 8);
    EXPECT_EQ(ImageRequestText::imagePromptPolitePrefixesZh.size(), 11);
    EXPECT_EQ(ImageRequestText::imagePromptActionPrefixesZh.size(), 28);
    EXPECT_EQ(ImageRequestText::englishOpenerPattern.size(), 154);
    EXPECT_EQ(ImageRequestText::safetySuffix.size(), 36);
}

TEST(ImageRequestText, DetectsAndCleansRequests)
{
    const RequestCase cases[] = {
        {"画一只猫", true, "画一只猫"},
        {"withdraw money", true, "withdraw money"},
        {"make a smart plan", true, "smart plan"},
        {"huawei phone review", true, "wei phone review"},
        {"zuo", false, "zuo"},
        {"zuo ge tu", true, "ge tu"},
        {"zuo tupian", true, "tupian"},
        {"生成一份报告", false, "一份报告"},
        {"帮我做一张海报", true, "海报"},
        {"帮我生成一张赛博朋克风格的城市夜景", false, "赛博朋克风格的城市夜景"},
        {"请帮我画一张猫咪的图片", true, "猫咪的图片"},
        {"Please generate an image of a red fox, digital art", true, "a red fox digital art"},
        {"Create a poster for our Coffee Shop!", true, "poster for our coffee shop"},
        {"design a logo", true, "logo"},
        {"huatu yizhi mao", true, "tu yizhi mao"},
        {"draw", true, "draw"},
        {"Sketch  of   a\nbridge", true, "sketch of a bridge"},
        {"write a reply to Tom", false, "write a reply to tom"},
        {"生成", false, "生成"},
        {"   ", false, "   "},
    };
    for (const auto &c : cases) {
        const QString request = QString::fromUtf8(c.request);
        EXPECT_EQ(ImageRequestText::isImageRequest(request.trimmed()), c.isImage) << c.request;
        EXPECT_EQ(ImageRequestText::cleanImagePrompt(request), QString::fromUtf8(c.cleaned)) << c.request;
    }
}

TEST(ImageRequestText, TokenizesOnNonWordCharactersByCodePoint)
{
    EXPECT_EQ(ImageRequestText::tokenizeWords(u"a_b, c-d 猫😀e 𠀀x"_qs),
              (QStringList{u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs, u"猫"_qs, u"e"_qs, u"𠀀x"_qs}));
    EXPECT_EQ(ImageRequestText::tokenizeWords(u"é"_qs), QStringList{u"é"_qs});
    EXPECT_TRUE(ImageRequestText::tokenizeWords(u" ,.! "_qs).isEmpty());
}

TEST(ImageRequestText, StripsLeadingPrefixesInRepeatedPasses)
{
    const QStringList prefixes{u"b"_qs, u"a"_qs};
    EXPECT_EQ(ImageRequestText::stripLeadingPrefix(u"a b  a rest"_qs, prefixes), u"rest"_qs);
    EXPECT_EQ(ImageRequestText::stripLeadingPrefix(u"  x"_qs, {}), u"  x"_qs);
}

TEST(ImageRequestText, SafetySuffix)
{
    const struct {
        const char *prompt;
        const char *expected;
    } cases[] = {
        {"a cat", "a cat, safe, no nudity, no sexual content"},
        {"  a cat \n", "a cat, safe, no nudity, no sexual content"},
        {"NSFW art ", "NSFW art"},
        {"Nudity study", "Nudity study"},
        {"", ""},
        {"  ", "  "},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ImageRequestText::applySafetySuffix(QString::fromUtf8(c.prompt)), QString::fromUtf8(c.expected))
            << c.prompt;
}
