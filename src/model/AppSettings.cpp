#include "model/AppSettings.h"

#include "model/StoredJson.h"

#include <algorithm>
#include <cmath>

namespace tessaryn {

namespace {

// Every stored field with its JSON key, in the order the record is written. Used for both
// directions so that the key list exists once.
template <typename Settings, typename Visitor>
void visitFields(Settings &s, Visitor &&v)
{
    v("toggleHotkey", s.toggleHotkey);
    v("voiceHotkey", s.voiceHotkey);
    v("voiceDictationHotkey", s.voiceDictationHotkey);
    v("cancelHotkey", s.cancelHotkey);
    v("autoReplyHotkey", s.autoReplyHotkey);
    v("toggleAllHotkeysHotkey", s.toggleAllHotkeysHotkey);
    v("videoHotkey", s.videoHotkey);
    v("floatingInputHotkey", s.floatingInputHotkey);
    v("hotkeysEnabled", s.hotkeysEnabled);
    v("toggleHotkeyEnabled", s.toggleHotkeyEnabled);
    v("voiceHotkeyEnabled", s.voiceHotkeyEnabled);
    v("voiceDictationHotkeyEnabled", s.voiceDictationHotkeyEnabled);
    v("voiceInputSilenceTimeoutSeconds", s.voiceInputSilenceTimeoutSeconds);
    v("voiceDictationSilenceTimeoutSeconds", s.voiceDictationSilenceTimeoutSeconds);
    v("cancelHotkeyEnabled", s.cancelHotkeyEnabled);
    v("autoReplyHotkeyEnabled", s.autoReplyHotkeyEnabled);
    v("toggleAllHotkeysHotkeyEnabled", s.toggleAllHotkeysHotkeyEnabled);
    v("videoHotkeyEnabled", s.videoHotkeyEnabled);
    v("floatingInputHotkeyEnabled", s.floatingInputHotkeyEnabled);
    v("screenshotMode", s.screenshotMode);
    v("screenshotQuality", s.screenshotQuality);
    v("maxScreenshotWidth", s.maxScreenshotWidth);
    v("aiMaxTokens", s.aiMaxTokens);
    v("aiTemperature", s.aiTemperature);
    v("aiTimeout", s.aiTimeout);
    v("visionModelPreference", s.visionModelPreference);
    v("enableCustomPollinations", s.enableCustomPollinations);
    v("pollinationsBaseURL", s.pollinationsBaseURL);
    v("pollinationsImageModel", s.pollinationsImageModel);
    v("pollinationsVisionModel", s.pollinationsVisionModel);
    v("enableOllamaVision", s.enableOllamaVision);
    v("ollamaMode", s.ollamaMode);
    v("ollamaCloudModel", s.ollamaCloudModel);
    v("ollamaLocalModel", s.ollamaLocalModel);
    v("ollamaLocalEndpoint", s.ollamaLocalEndpoint);
    v("enableImagePromptEnhancement", s.enableImagePromptEnhancement);
    v("enableAI", s.enableAI);
    v("autoReset", s.autoReset);
    v("autoResetDelay", s.autoResetDelay);
    v("showStatusHUD", s.showStatusHUD);
    v("adaptiveSystemPrompt", s.adaptiveSystemPrompt);
    v("adaptiveSystemPromptUpdatedAt", s.adaptiveSystemPromptUpdatedAt);
    v("cloneApiBaseURL", s.cloneApiBaseURL);
    v("cloneLanguageStyle", s.cloneLanguageStyle);
    v("cloneSystemPrompt", s.cloneSystemPrompt);
    v("cloneLanguageStyleUpdatedAt", s.cloneLanguageStyleUpdatedAt);
    v("enableNvidiaLocal", s.enableNvidiaLocal);
    v("enableNvidiaThink", s.enableNvidiaThink);
    v("enableHistory", s.enableHistory);
    v("maxHistoryEntries", s.maxHistoryEntries);
    v("enableLocalLearning", s.enableLocalLearning);
    v("shareImprovements", s.shareImprovements);
    v("appLanguage", s.appLanguage);
}

struct Writer {
    QJsonObject &out;
    void operator()(const char *key, const HotkeyConfig &value) { out.insert(QLatin1String(key), value.toJson()); }
    void operator()(const char *key, bool value) { out.insert(QLatin1String(key), value); }
    void operator()(const char *key, double value) { out.insert(QLatin1String(key), value); }
    void operator()(const char *key, int64_t value) { out.insert(QLatin1String(key), qint64(value)); }
    void operator()(const char *key, const QString &value) { out.insert(QLatin1String(key), value); }
    void operator()(const char *key, const std::optional<StoredDate> &value)
    {
        if (value)
            out.insert(QLatin1String(key), value->secondsSinceReference);
    }
};

// Keeps the current (default) value of a field whose key is missing or null.
struct Reader {
    JsonReader &r;
    void operator()(const char *key, HotkeyConfig &field)
    {
        const QString name = QLatin1String(key);
        if (!r.ok() || !r.contains(name))
            return;
        QString error;
        if (const auto value = HotkeyConfig::fromJson(r.object().value(name), &error))
            field = *value;
        else
            r.fail(QStringLiteral("\"%1\": %2").arg(name, error));
    }
    void operator()(const char *key, bool &field) { assign(field, r.optBool(QLatin1String(key))); }
    void operator()(const char *key, double &field) { assign(field, r.optNumber(QLatin1String(key))); }
    void operator()(const char *key, int64_t &field) { assign(field, r.optInteger(QLatin1String(key))); }
    void operator()(const char *key, QString &field) { assign(field, r.optString(QLatin1String(key))); }
    void operator()(const char *key, std::optional<StoredDate> &field)
    {
        if (const auto value = r.optDate(QLatin1String(key)))
            field = *value;
    }

    template <typename T>
    static void assign(T &field, const std::optional<T> &value)
    {
        if (value)
            field = *value;
    }
};

} // namespace

const AppSettings &AppSettings::defaults()
{
    static const AppSettings value;
    return value;
}

QJsonObject AppSettings::toJson() const
{
    QJsonObject out;
    visitFields(*this, Writer{out});
    return out;
}

QByteArray AppSettings::encode() const
{
    return StoredJson::compact(toJson());
}

std::optional<AppSettings> AppSettings::fromJson(const QJsonValue &value, QString *error)
{
    JsonReader reader = JsonReader::fromValue(value, QStringLiteral("AppSettings"));
    AppSettings settings = defaults();

    // Records from before the two time-outs were split have one value for both.
    const double legacy = reader.optNumber(QLatin1String(legacyVoiceSilenceTimeoutKey))
                              .value_or(defaults().voiceInputSilenceTimeoutSeconds);
    settings.voiceInputSilenceTimeoutSeconds = legacy;
    settings.voiceDictationSilenceTimeoutSeconds = legacy;

    visitFields(settings, Reader{reader});
    if (!reader.ok()) {
        if (error)
            *error = reader.error();
        return std::nullopt;
    }

    settings.pollinationsVisionModel = settings.pollinationsVisionModel.trimmed();
    if (settings.pollinationsVisionModel == QLatin1String("openai.pollinations"))
        settings.pollinationsVisionModel = QStringLiteral("openai");
    return settings;
}

std::optional<AppSettings> AppSettings::decode(const QByteArray &bytes, QString *error)
{
    const auto value = StoredJson::parse(bytes, error);
    if (!value)
        return std::nullopt;
    return fromJson(*value, error);
}

double AppSettings::effectiveScreenshotQuality() const
{
    if (!std::isfinite(screenshotQuality))
        return defaults().screenshotQuality;
    return std::clamp(screenshotQuality, 0.0, 1.0);
}

int64_t AppSettings::effectiveMaxScreenshotWidth() const
{
    return maxScreenshotWidth >= 1 ? maxScreenshotWidth : defaults().maxScreenshotWidth;
}

static double clampedSilence(double seconds)
{
    if (!std::isfinite(seconds))
        return AppSettings::defaults().voiceInputSilenceTimeoutSeconds;
    return std::clamp(seconds, AppSettings::minimumSilenceTimeoutSeconds,
                      AppSettings::maximumSilenceTimeoutSeconds);
}

double AppSettings::effectiveVoiceInputSilenceTimeoutSeconds() const
{
    return clampedSilence(voiceInputSilenceTimeoutSeconds);
}

double AppSettings::effectiveVoiceDictationSilenceTimeoutSeconds() const
{
    return clampedSilence(voiceDictationSilenceTimeoutSeconds);
}

} // namespace tessaryn
