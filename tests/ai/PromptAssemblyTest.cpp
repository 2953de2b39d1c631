#include "ai/SceneRouter.h"
#include "ai/TessarynAIService.h"

#include <gtest/gtest.h>

using namespace tessaryn;

namespace {

OutputContract range(int64_t lower, int64_t upper)
{
    OutputContract c;
    c.lengthRange = LengthRange{lower, upper};
    return c;
}

SceneCandidate candidateFor(const QString &name, const OutputContract &contract)
{
    SceneCandidate c;
    c.sceneName = name;
    c.config.name = name;
    c.config.outputContract = contract;
    return c;
}

} // namespace

TEST(PromptAssembly, PersonaPromptIsElevenFixedLines)
{
    const QString &p = TessarynAIService::personaPrompt;
    EXPECT_EQ(p.split(u'\n').size(), 11);
    // The product's persona text, with the desktop named "computer".
    EXPECT_EQ(p.toUtf8().size(), 1385 - 3 + 8);
    EXPECT_TRUE(p.startsWith(u"You are Tessaryn, a human-like assistant on the user's computer. "_qs));
    EXPECT_TRUE(p.contains(u"\"以下是...\""_qs));
    EXPECT_TRUE(p.endsWith(u"or the existence of context sections."_qs));
}

TEST(PromptAssembly, StyleParametersFromTheContract)
{
    const struct {
        std::optional<OutputContract> contract;
        std::optional<QString> length;
    } cases[] = {
        {range(10, 80), u"short"_qs},
        {range(81, 200), u"medium"_qs},
        {range(1, 201), u"long"_qs},
        {OutputContract{}, std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TessarynAIService::styleParameters(c.contract).length, c.length);

    OutputContract toned;
    toned.tone = u"friendly"_qs;
    toned.format = u""_qs;
    const StyleParameters s = TessarynAIService::styleParameters(toned);
    EXPECT_EQ(s.tone, u"friendly"_qs);
    EXPECT_EQ(s.format, u""_qs);
    EXPECT_FALSE(s.length.has_value());
    EXPECT_FALSE(s.language.has_value());
}

TEST(PromptAssembly, ContextBlock)
{
    CapturedContext full;
    full.inputBuffer = u"reply"_qs;
    full.appBundleID = u"slack"_qs;
    full.appName = u""_qs;
    full.windowTitle = u"general"_qs;
    full.selection = u" reply "_qs;
    full.screenshotData = QByteArray("jpeg");
    EXPECT_EQ(TessarynAIService::contextBlock(full, u"reply"_qs),
              u"App: \nWindow: general\nSelected Text:  reply "_qs);

    CapturedContext same = full;
    same.selection = u"reply"_qs;
    EXPECT_EQ(TessarynAIService::contextBlock(same, u"reply"_qs), u"App: \nWindow: general"_qs);

    CapturedContext bare;
    bare.inputBuffer = u"x"_qs;
    bare.appBundleID = u"slack"_qs;
    bare.selection = u""_qs;
    EXPECT_EQ(TessarynAIService::contextBlock(bare, u"x"_qs), std::nullopt);
    EXPECT_EQ(TessarynAIService::contextBlock(std::nullopt, u"x"_qs), std::nullopt);
}

TEST(PromptAssembly, OutputContractLines)
{
    OutputContract all;
    all.requiredFields = QStringList{u"greeting"_qs, u"sign-off"_qs};
    all.prohibitedTerms = QStringList{u"ASAP"_qs};
    all.lengthRange = LengthRange{20, 300};
    all.tone = u"formal"_qs;
    all.format = u"email"_qs;
    EXPECT_EQ(TessarynAIService::outputContractLines(all),
              (QStringList{u"Required fields: greeting, sign-off"_qs, u"Avoid: ASAP"_qs,
                           u"Length: 20-300 chars"_qs, u"Tone: formal"_qs, u"Format: email"_qs}));

    OutputContract sparse;
    sparse.requiredFields = QStringList{};
    sparse.tone = u""_qs;
    EXPECT_EQ(TessarynAIService::outputContractLines(sparse), QStringList{u"Tone: "_qs});
    EXPECT_TRUE(TessarynAIService::outputContractLines(OutputContract{}).isEmpty());
}

TEST(PromptAssembly, SystemPromptSections)
{
    const QString persona = TessarynAIService::personaPrompt;
    OutputContract contract;
    contract.tone = u"warm"_qs;

    const struct {
        const char *name;
        std::optional<SceneCandidate> candidate;
        std::optional<QString> userStyle, languageStyle, clonePrompt, userVoice;
        QString expected;
    } cases[] = {
        {"nothing given", std::nullopt, {}, {}, {}, {}, persona},
        {"every section, in order", candidateFor(u"邮件回复"_qs, contract), u"short sentences\n"_qs,
         u" casual "_qs, u"\nI am Li\n"_qs, u"brief"_qs,
         persona + u"\nClone System Prompt:\nI am Li\nUser Voice:\nbrief\nLanguage Style:\ncasual"
                   u"\nScene: 邮件回复.\nOutput Contract:\nTone: warm\nUser Style:\nshort sentences\n"_qs},
        {"blank profile texts add nothing but a blank user style stays", std::nullopt, u"  "_qs, u" \n"_qs,
         u"\t"_qs, u""_qs, persona + u"\nUser Style:\n  "_qs},
        {"empty user style adds nothing", std::nullopt, u""_qs, {}, {}, {}, persona},
        {"scene with an empty contract", candidateFor(u"通用场景"_qs, OutputContract{}), {}, {}, {}, {},
         persona + u"\nScene: 通用场景."_qs},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TessarynAIService::buildSystemPrompt(c.candidate, c.userStyle, c.languageStyle,
                                                       c.clonePrompt, c.userVoice),
                  c.expected)
            << c.name;
    }
}
