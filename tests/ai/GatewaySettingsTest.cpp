#include "ai/GatewaySettings.h"
#include "ai/PollinationsService.h"
#include "model/AppSettings.h"
#include "model/StorageManager.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QSignalSpy>

using namespace tessaryn;

namespace {
PollinationsService gateway() { return PollinationsService(std::nullopt, std::nullopt, std::nullopt); }
} // namespace

TEST(GatewaySettings, AppliesTheConfigurationTable)
{
    struct Case {
        const char *name;
        std::function<void(AppSettings &, ProviderKeys &)> given;
        std::function<void(const PollinationsService &)> expect;
    };
    const QList<Case> cases = {
        {"ollama mode trimmed", [](AppSettings &s, ProviderKeys &) { s.ollamaMode = " local "; },
         [](const PollinationsService &g) { EXPECT_EQ(g.ollamaMode, OllamaMode::local); }},
        {"ollama mode case-sensitive", [](AppSettings &s, ProviderKeys &) { s.ollamaMode = "Local"; },
         [](const PollinationsService &g) { EXPECT_EQ(g.ollamaMode, OllamaMode::cloud); }},
        {"ollama mode empty", [](AppSettings &s, ProviderKeys &) { s.ollamaMode = ""; },
         [](const PollinationsService &g) { EXPECT_EQ(g.ollamaMode, OllamaMode::cloud); }},
        {"quality exactly", [](AppSettings &s, ProviderKeys &) { s.visionModelPreference = "quality"; },
         [](const PollinationsService &g) {
             EXPECT_EQ(g.visionModelPreference, VisionModelPreference::quality);
             EXPECT_EQ(g.visionModels.last(), PollinationsModel::nvidiaNemotron);
         }},
        {"quality not trimmed", [](AppSettings &s, ProviderKeys &) { s.visionModelPreference = " quality"; },
         [](const PollinationsService &g) {
             EXPECT_EQ(g.visionModelPreference, VisionModelPreference::speed);
             EXPECT_EQ(g.visionModels.first(), PollinationsModel::nvidiaNemotron);
         }},
        {"quality case-sensitive", [](AppSettings &s, ProviderKeys &) { s.visionModelPreference = "Quality"; },
         [](const PollinationsService &g) { EXPECT_EQ(g.visionModelPreference, VisionModelPreference::speed); }},
        {"blank keys are no keys", [](AppSettings &s, ProviderKeys &k) {
             s.enableNvidiaLocal = true;
             k.pollinationsApiKey = " \n ";
             k.ollamaCloudApiKey = "\t";
             k.ollamaLocalApiKey = "  ";
             k.nvidiaApiKey = "\n";
         },
         [](const PollinationsService &g) {
             EXPECT_EQ(g.pollinationsApiKey, std::nullopt);
             EXPECT_EQ(g.ollamaCloudApiKey, std::nullopt);
             EXPECT_EQ(g.ollamaLocalApiKey, std::nullopt);
             EXPECT_EQ(g.nvidiaApiKey, std::nullopt);
         }},
        {"keys trimmed, the local Ollama key too", [](AppSettings &s, ProviderKeys &k) {
             s.enableNvidiaLocal = true;
             k.pollinationsApiKey = " pk ";
             k.ollamaLocalApiKey = " lk\n";
             k.nvidiaApiKey = " nk ";
         },
         [](const PollinationsService &g) {
             EXPECT_EQ(g.pollinationsApiKey, QString("pk"));
             EXPECT_EQ(g.ollamaLocalApiKey, QString("lk"));
             EXPECT_EQ(g.nvidiaApiKey, QString("nk"));
             EXPECT_TRUE(g.nvidiaEnabled);
         }},
        {"NVIDIA off drops its key", [](AppSettings &s, ProviderKeys &k) {
             s.enableNvidiaLocal = false;
             k.nvidiaApiKey = "nk";
         },
         [](const PollinationsService &g) {
             EXPECT_EQ(g.nvidiaApiKey, std::nullopt);
             EXPECT_FALSE(g.nvidiaEnabled);
         }},
        {"custom Pollinations normalised", [](AppSettings &s, ProviderKeys &) {
             s.enableCustomPollinations = true;
             s.pollinationsBaseURL = " http://127.0.0.1:9/ ";
             s.pollinationsImageModel = " ";
             s.pollinationsVisionModel = "openai.pollinations";
             s.ollamaCloudModel = "  ";
             s.ollamaLocalModel = " m ";
             s.ollamaLocalEndpoint = " http://h/api/chat ";
             s.enableNvidiaThink = true;
         },
         [](const PollinationsService &g) {
             EXPECT_TRUE(g.pollinationsCustomEnabled);
             EXPECT_EQ(g.pollinationsBaseURLOverride, QString("http://127.0.0.1:9"));
             EXPECT_EQ(g.pollinationsImageModelOverride, std::nullopt);
             EXPECT_EQ(g.pollinationsVisionModelOverride, QString("openai"));
             EXPECT_EQ(g.ollamaCloudModel, std::nullopt);
             EXPECT_EQ(g.ollamaLocalModel, QString("m"));
             EXPECT_EQ(g.ollamaLocalEndpoint, QString("http://h/api/chat"));
             EXPECT_TRUE(g.nvidiaThinkEnabled);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings settings;
        ProviderKeys keys;
        c.given(settings, keys);
        PollinationsService g = gateway();
        GatewaySettings::apply(g, settings, keys);
        c.expect(g);
    }
}

TEST(GatewaySettings, VisionProvidersExcludeOneAnotherAtStartUp)
{
    struct Case {
        bool custom, nvidia, ollama;
        bool expectCustom, expectNvidia, expectOllama, changed;
    };
    const QList<Case> cases = {
        {true, true, true, true, false, false, true},
        {true, true, false, true, false, false, true},
        {true, false, true, true, false, false, true},
        {false, true, true, false, true, false, true},
        {true, false, false, true, false, false, false},
        {false, true, false, false, true, false, false},
        {false, false, true, false, false, true, false},
        {false, false, false, false, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.custom << c.nvidia << c.ollama);
        StorageManager storage;
        storage.update([&](AppSettings &s) {
            s.enableCustomPollinations = c.custom;
            s.enableNvidiaLocal = c.nvidia;
            s.enableOllamaVision = c.ollama;
        });
        storage.saveSettings();
        const QByteArray before = storage.userDefaults().value(StorageManager::settingsKey).toByteArray();
        QSignalSpy announcements(&storage, &StorageManager::objectWillChange);
        EXPECT_EQ(GatewaySettings::reconcileVisionProviders(storage), c.changed);
        EXPECT_EQ(storage.settings().enableCustomPollinations, c.expectCustom);
        EXPECT_EQ(storage.settings().enableNvidiaLocal, c.expectNvidia);
        EXPECT_EQ(storage.settings().enableOllamaVision, c.expectOllama);
        const QByteArray after = storage.userDefaults().value(StorageManager::settingsKey).toByteArray();
        EXPECT_EQ(before != after, c.changed) << "saved exactly when something changed";
        if (!c.changed) {
            EXPECT_EQ(announcements.count(), 0);
        }
        StorageManager reloaded;
        EXPECT_EQ(reloaded.settings().enableOllamaVision, c.expectOllama);
    }
}
