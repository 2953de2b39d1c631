#include "model/AppSettings.h"

#include "model/StoredJson.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

using namespace tessaryn;

namespace {

std::optional<AppSettings> decodeText(const char *json)
{
    return AppSettings::decode(QByteArray(json));
}

// The record has no equality; the encoded form covers every field.
QJsonObject fields(const AppSettings &settings)
{
    return settings.toJson();
}

} // namespace

TEST(AppSettings, DefaultsMatchTheRecordTable)
{
    const AppSettings &d = AppSettings::defaults();
    namespace M = ModifierFlag;
    EXPECT_EQ(d.toggleHotkey, HotkeyConfig(37, 0x1A0000));
    EXPECT_EQ(d.voiceHotkey, HotkeyConfig(0, M::control | M::option));
    EXPECT_EQ(d.voiceDictationHotkey, HotkeyConfig(0, M::control | M::shift));
    EXPECT_EQ(d.cancelHotkey, HotkeyConfig(53, 0));
    EXPECT_EQ(d.autoReplyHotkey, HotkeyConfig(0, 0x1A0000));
    EXPECT_EQ(d.toggleAllHotkeysHotkey, HotkeyConfig(40, 0x1A0000));
    EXPECT_EQ(d.videoHotkey, HotkeyConfig(5, 0x1A0000));
    EXPECT_EQ(d.floatingInputHotkey, HotkeyConfig(35, 0x1A0000));
    EXPECT_EQ(d.screenshotMode, "focusedWindow");
    EXPECT_DOUBLE_EQ(d.screenshotQuality, 0.7);
    EXPECT_EQ(d.maxScreenshotWidth, 1920);
    EXPECT_EQ(d.aiMaxTokens, 2000);
    EXPECT_EQ(d.ollamaLocalModel, "genmini-3-flash-preview");
    EXPECT_TRUE(d.ollamaLocalEndpoint.startsWith("http://127.0.0.1:11434/api/chat"));
    EXPECT_TRUE(d.pollinationsBaseURL.startsWith("https://"));
    EXPECT_TRUE(d.cloneApiBaseURL.startsWith("http://") && d.cloneApiBaseURL.endsWith(":3002"));
    EXPECT_EQ(d.maxHistoryEntries, 20);
    EXPECT_EQ(d.appLanguage, "en");
    EXPECT_FALSE(d.adaptiveSystemPromptUpdatedAt || d.cloneLanguageStyleUpdatedAt);
}

TEST(AppSettings, EncodingWritesFiftyOneKeysAndRoundTrips)
{
    const QJsonObject encoded = fields(AppSettings::defaults());
    EXPECT_EQ(encoded.size(), 51);
    EXPECT_FALSE(encoded.contains("adaptiveSystemPromptUpdatedAt"));
    EXPECT_FALSE(encoded.contains("cloneLanguageStyleUpdatedAt"));
    EXPECT_FALSE(encoded.contains("voiceSilenceTimeoutSeconds"));
    EXPECT_FALSE(AppSettings::defaults().encode().contains(' '));

    const auto decoded = AppSettings::decode(AppSettings::defaults().encode());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(fields(*decoded), encoded);

    AppSettings changed;
    changed.adaptiveSystemPromptUpdatedAt = StoredDate{123.456};
    changed.cloneSystemPrompt = QStringLiteral("写得像我");
    changed.maxScreenshotWidth = -5;
    changed.toggleHotkey = HotkeyConfig(18, ModifierFlag::control);
    const QJsonObject changedJson = fields(changed);
    EXPECT_DOUBLE_EQ(changedJson.value("adaptiveSystemPromptUpdatedAt").toDouble(), 123.456);
    const auto back = AppSettings::fromJson(changedJson);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->adaptiveSystemPromptUpdatedAt, changed.adaptiveSystemPromptUpdatedAt);
    EXPECT_EQ(fields(*back), changedJson);
}

TEST(AppSettings, StoredInstantsAndModifiersComeBackAsWritten)
{
    const QByteArray stored =
        R"({"adaptiveSystemPromptUpdatedAt":123.456789,"cloneLanguageStyleUpdatedAt":-6.3e16,)"
        R"("toggleHotkey":{"keyCode":37,"modifiersRaw":18446744073709551615},)"
        R"("voiceHotkey":{"keyCode":0,"modifiersRaw":9223372036854775809},"enableAI":false})";
    const auto decoded = AppSettings::decode(stored);
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->enableAI);
    EXPECT_EQ(decoded->toggleHotkey.modifiers, UINT64_MAX);
    EXPECT_EQ(decoded->voiceHotkey.modifiers, (uint64_t(1) << 63) + 1);

    const QByteArray again = decoded->encode();
    EXPECT_TRUE(again.contains(R"("adaptiveSystemPromptUpdatedAt":123.456789,)")) << again.constData();
    EXPECT_TRUE(again.contains(R"({"keyCode":37,"modifiersRaw":18446744073709551615})")) << again.constData();
    EXPECT_TRUE(again.contains(R"({"keyCode":0,"modifiersRaw":9223372036854775809})")) << again.constData();
    const double far = QJsonDocument::fromJson(again).object().value("cloneLanguageStyleUpdatedAt").toDouble();
    EXPECT_EQ(far, -6.3e16);

    // Beyond 64 unsigned bits, or a number where text belongs, is still a wrong type.
    EXPECT_FALSE(decodeText(R"({"toggleHotkey":{"keyCode":37,"modifiersRaw":18446744073709551616}})"));
    EXPECT_FALSE(decodeText(R"({"appLanguage":9223372036854775808})"));
}

TEST(AppSettings, TolerantDecoding)
{
    struct Case {
        const char *json;
        std::function<void(const AppSettings &)> check;
    };
    const std::vector<Case> cases{
        {"{}", [](const AppSettings &s) { EXPECT_EQ(fields(s), fields(AppSettings::defaults())); }},
        {R"({"voiceSilenceTimeoutSeconds":5})",
         [](const AppSettings &s) {
             EXPECT_EQ(s.voiceInputSilenceTimeoutSeconds, 5.0);
             EXPECT_EQ(s.voiceDictationSilenceTimeoutSeconds, 5.0);
             EXPECT_FALSE(fields(s).contains("voiceSilenceTimeoutSeconds"));
         }},
        {R"({"voiceSilenceTimeoutSeconds":5,"voiceInputSilenceTimeoutSeconds":3})",
         [](const AppSettings &s) {
             EXPECT_EQ(s.voiceInputSilenceTimeoutSeconds, 3.0);
             EXPECT_EQ(s.voiceDictationSilenceTimeoutSeconds, 5.0);
         }},
        {R"({"voiceSilenceTimeoutSeconds":5,"voiceInputSilenceTimeoutSeconds":null})",
         [](const AppSettings &s) { EXPECT_EQ(s.voiceInputSilenceTimeoutSeconds, 5.0); }},
        {R"({"pollinationsVisionModel":"  openai.pollinations\n"})",
         [](const AppSettings &s) { EXPECT_EQ(s.pollinationsVisionModel, "openai"); }},
        {R"({"pollinationsVisionModel":" OpenAI.Pollinations "})",
         [](const AppSettings &s) { EXPECT_EQ(s.pollinationsVisionModel, "OpenAI.Pollinations"); }},
        {R"({"pollinationsVisionModel":" gemini "})",
         [](const AppSettings &s) { EXPECT_EQ(s.pollinationsVisionModel, "gemini"); }},
        {R"({"enableAI":null,"unknownKey":[1,2],"maxScreenshotWidth":1920.0,"aiTemperature":1})",
         [](const AppSettings &s) {
             EXPECT_TRUE(s.enableAI);
             EXPECT_EQ(s.maxScreenshotWidth, 1920);
             EXPECT_EQ(s.aiTemperature, 1.0);
         }},
        {R"({"maxHistoryEntries":9223372036854775807,"aiMaxTokens":9007199254740993})",
         [](const AppSettings &s) {
             EXPECT_EQ(s.maxHistoryEntries, INT64_MAX);
             EXPECT_EQ(s.aiMaxTokens, int64_t(9007199254740993));
             EXPECT_EQ(fields(s).value("aiMaxTokens").toInteger(), int64_t(9007199254740993));
         }},
        {R"({"screenshotMode":"FullScreen","maxScreenshotWidth":0,"screenshotQuality":7})",
         [](const AppSettings &s) {
             EXPECT_EQ(s.screenshotMode, "FullScreen");
             EXPECT_EQ(s.maxScreenshotWidth, 0);
             EXPECT_EQ(s.screenshotQuality, 7.0);
         }},
        {R"({"toggleHotkey":{"keyCode":18,"modifiersRaw":262144},"cloneLanguageStyleUpdatedAt":-1.5})",
         [](const AppSettings &s) {
             EXPECT_EQ(s.toggleHotkey, HotkeyConfig(18, ModifierFlag::control));
             EXPECT_EQ(s.cloneLanguageStyleUpdatedAt, StoredDate{-1.5});
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        const auto decoded = decodeText(c.json);
        ASSERT_TRUE(decoded);
        c.check(*decoded);
    }
}

TEST(AppSettings, WrongTypesFailTheWholeRecord)
{
    for (const char *json : {
             R"({"appLanguage":"zh","enableAI":1})",
             R"({"maxScreenshotWidth":1920.5})",
             R"({"maxScreenshotWidth":9223372036854775808})",
             R"({"screenshotMode":2})",
             R"({"aiTemperature":true})",
             R"({"voiceSilenceTimeoutSeconds":"5"})",
             R"({"adaptiveSystemPromptUpdatedAt":"2024-01-01"})",
             R"({"toggleHotkey":{"keyCode":70000,"modifiersRaw":0}})",
             R"({"toggleHotkey":{"keyCode":37}})",
             R"({"toggleHotkey":[37,0]})",
             R"([{"enableAI":true}])",
             "not json",
             "",
         }) {
        QString error;
        EXPECT_FALSE(AppSettings::decode(QByteArray(json), &error)) << json;
        EXPECT_FALSE(error.isEmpty()) << json;
    }
}

TEST(AppSettings, EffectiveValuesStayUsable)
{
    struct Case {
        double quality;
        int64_t width;
        double silence;
        double effectiveQuality;
        int64_t effectiveWidth;
        double effectiveSilence;
    };
    for (const Case &c : std::vector<Case>{{0.7, 1920, 2.0, 0.7, 1920, 2.0},
                                           {-1, 0, 0, 0.0, 1920, 0.5},
                                           {1.5, -40, 500, 1.0, 1920, 30.0},
                                           {0.0, 1, 0.5, 0.0, 1, 0.5}}) {
        AppSettings s;
        s.screenshotQuality = c.quality;
        s.maxScreenshotWidth = c.width;
        s.voiceInputSilenceTimeoutSeconds = c.silence;
        s.voiceDictationSilenceTimeoutSeconds = c.silence;
        EXPECT_EQ(s.effectiveScreenshotQuality(), c.effectiveQuality);
        EXPECT_EQ(s.effectiveMaxScreenshotWidth(), c.effectiveWidth);
        EXPECT_EQ(s.effectiveVoiceInputSilenceTimeoutSeconds(), c.effectiveSilence);
        EXPECT_EQ(s.effectiveVoiceDictationSilenceTimeoutSeconds(), c.effectiveSilence);
        EXPECT_EQ(s.screenshotQuality, c.quality); // the stored value is kept
    }
}
