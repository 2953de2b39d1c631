#pragma once

#include "model/HotkeyConfig.h"
#include "model/StoredJson.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <optional>

namespace tessaryn {

// The one settings record. Every field has a default; the JSON key of a field is its name.
// Decoding keeps the default for a missing or null key and fails the whole record for a value
// of the wrong type. Numbers are kept as stored; code that acts on a number reads it through
// the effective...() accessors, which keep it in a range that cannot break the caller.
struct AppSettings {
    HotkeyConfig toggleHotkey{37, ModifierFlag::command | ModifierFlag::option | ModifierFlag::shift};
    bool toggleHotkeyEnabled = true;
    HotkeyConfig voiceHotkey{0, ModifierFlag::control | ModifierFlag::option};
    bool voiceHotkeyEnabled = true;
    HotkeyConfig voiceDictationHotkey{0, ModifierFlag::control | ModifierFlag::shift};
    bool voiceDictationHotkeyEnabled = true;
    double voiceInputSilenceTimeoutSeconds = 2.0;
    double voiceDictationSilenceTimeoutSeconds = 2.0;
    HotkeyConfig cancelHotkey{53, 0};
    bool cancelHotkeyEnabled = true;
    HotkeyConfig autoReplyHotkey{0, ModifierFlag::command | ModifierFlag::option | ModifierFlag::shift};
    bool autoReplyHotkeyEnabled = true;
    HotkeyConfig toggleAllHotkeysHotkey{40, ModifierFlag::command | ModifierFlag::option | ModifierFlag::shift};
    bool toggleAllHotkeysHotkeyEnabled = true;
    HotkeyConfig videoHotkey{5, ModifierFlag::command | ModifierFlag::option | ModifierFlag::shift};
    bool videoHotkeyEnabled = true;
    HotkeyConfig floatingInputHotkey{35, ModifierFlag::command | ModifierFlag::option | ModifierFlag::shift};
    bool floatingInputHotkeyEnabled = true;
    bool hotkeysEnabled = true;

    QString screenshotMode = QStringLiteral("focusedWindow");
    double screenshotQuality = 0.7;
    int64_t maxScreenshotWidth = 1920;
    int64_t aiMaxTokens = 2000;
    double aiTemperature = 0.7;
    double aiTimeout = 30.0;
    QString visionModelPreference = QStringLiteral("speed");
    bool enableCustomPollinations = false;
    QString pollinationsBaseURL = QStringLiteral("https://gen.pollinations.ai");
    QString pollinationsImageModel = QStringLiteral("zimage");
    QString pollinationsVisionModel = QStringLiteral("openai");
    bool enableOllamaVision = false;
    QString ollamaMode = QStringLiteral("cloud");
    QString ollamaCloudModel;
    QString ollamaLocalModel = QStringLiteral("genmini-3-flash-preview");
    QString ollamaLocalEndpoint = QStringLiteral("http://127.0.0.1:11434/api/chat");
    bool enableImagePromptEnhancement = true;
    bool enableAI = true;
    bool autoReset = true;
    double autoResetDelay = 2.0;
    bool showStatusHUD = false;
    QString adaptiveSystemPrompt;
    std::optional<StoredDate> adaptiveSystemPromptUpdatedAt;
    QString cloneApiBaseURL = QStringLiteral("http://localhost:3002");
    QString cloneLanguageStyle;
    QString cloneSystemPrompt;
    std::optional<StoredDate> cloneLanguageStyleUpdatedAt;
    bool enableNvidiaLocal = false;
    bool enableNvidiaThink = false;
    bool enableHistory = true;
    int64_t maxHistoryEntries = 20;
    bool enableLocalLearning = true;
    bool shareImprovements = false;
    QString appLanguage = QStringLiteral("en");

    // The default record, built once and shared.
    static const AppSettings &defaults();

    // The older single silence time-out; read when decoding, never written.
    static constexpr const char *legacyVoiceSilenceTimeoutKey = "voiceSilenceTimeoutSeconds";

    QJsonObject toJson() const;
    QByteArray encode() const; // compact JSON text

    // Builds a record from a JSON value. A value that is not an object, or any key with a value
    // of the wrong type, gives nothing and sets *error; no partial record is returned.
    static std::optional<AppSettings> fromJson(const QJsonValue &value, QString *error = nullptr);
    static std::optional<AppSettings> decode(const QByteArray &bytes, QString *error = nullptr);

    // Values for code that acts on the numbers. A quality outside 0...1 is clamped into it; a
    // width below one pixel gives the default width; silence time-outs are kept within the
    // range the hotkeys page offers (0.5 to 30 seconds).
    double effectiveScreenshotQuality() const;
    int64_t effectiveMaxScreenshotWidth() const;
    double effectiveVoiceInputSilenceTimeoutSeconds() const;
    double effectiveVoiceDictationSilenceTimeoutSeconds() const;

    static constexpr double minimumSilenceTimeoutSeconds = 0.5;
    static constexpr double maximumSilenceTimeoutSeconds = 30.0;
};

} // namespace tessaryn
