// The Providers tab's view model on real settings, a real gateway pointed at a loopback server
// and an in-memory credential store: exclusivity in every order, keys, modes, the Ollama model
// list and the custom Pollinations fields.
#include "PageModelFixture.h"

#include "ai/PollinationsService.h"
#include "dashboard/ProvidersPageModel.h"
#include "platform/CredentialStore.h"
#include "support/FakeCredentialStore.h"
#include "support/LoopbackEndpoints.h"
#include "support/LoopbackServer.h"
#include <QTest>

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>

#include <algorithm>
#include <array>

using namespace tessaryn;

namespace {

class ProvidersPageModelTest : public test::PageModelFixture {
protected:
    ProvidersPageModelTest()
    {
        context.pollinationsService = &gateway;
        context.credentialStore = &credentials;
        QObject::connect(&storage, &StorageManager::objectWillChange, [] {});
    }

    std::unique_ptr<ProvidersPageModel> page() { return std::make_unique<ProvidersPageModel>(context); }

    void setSwitches(bool nvidia, bool ollama, bool pollinations)
    {
        storage.set(&AppSettings::enableNvidiaLocal, nvidia);
        storage.set(&AppSettings::enableOllamaVision, ollama);
        storage.set(&AppSettings::enableCustomPollinations, pollinations);
        settle();
    }

    static QString key(const char *entry) { return QString::fromLatin1(entry); }

    test::LoopbackServer server;
    PollinationsService gateway{std::nullopt, std::nullopt, std::nullopt, {}, test::loopbackEndpoints(server),
                                test::loopbackTimings()};
    test::FakeCredentialStore credentials;
};

void expectGatewayFollows(const PollinationsService &g, const AppSettings &s)
{
    EXPECT_EQ(g.nvidiaEnabled, s.enableNvidiaLocal);
    EXPECT_EQ(g.ollamaEnabled, s.enableOllamaVision);
    EXPECT_EQ(g.pollinationsCustomEnabled, s.enableCustomPollinations);
    if (!s.enableNvidiaLocal) {
        EXPECT_FALSE(g.nvidiaApiKey.has_value());
    }
}

} // namespace

TEST_F(ProvidersPageModelTest, AtMostOneProviderIsOnInEveryOrderOfSwitching)
{
    credentials.entries.insert(key(CredentialStore::nvidiaApiKey), QStringLiteral(" nv-key "));
    // Every order in which the three switches are flipped on, each followed by the others.
    std::array<int, 3> order{0, 1, 2};
    do {
        setSwitches(false, false, false);
        auto model = page();
        for (int provider : order) {
            if (provider == 0)
                model->setNvidiaEnabled(true);
            else if (provider == 1)
                model->setOllamaEnabled(true);
            else
                model->setPollinationsEnabled(true);
            settle();
            const AppSettings &s = storage.settings();
            EXPECT_EQ(int(s.enableNvidiaLocal) + int(s.enableOllamaVision) + int(s.enableCustomPollinations), 1);
            EXPECT_EQ(s.enableNvidiaLocal, provider == 0);
            EXPECT_EQ(s.enableOllamaVision, provider == 1);
            EXPECT_EQ(s.enableCustomPollinations, provider == 2);
            expectGatewayFollows(gateway, s);
            // The section shown follows the provider just switched on.
            EXPECT_EQ(model->selection(), provider);
            // Saved at once.
            const AppSettings stored = saved();
            EXPECT_EQ(stored.enableNvidiaLocal, s.enableNvidiaLocal);
            EXPECT_EQ(stored.enableOllamaVision, s.enableOllamaVision);
            EXPECT_EQ(stored.enableCustomPollinations, s.enableCustomPollinations);
        }
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(ProvidersPageModelTest, SwitchingOnTurnsBothOthersOffAndOffTouchesNothingElse)
{
    credentials.entries.insert(key(CredentialStore::nvidiaApiKey), QStringLiteral("nv-key"));
    setSwitches(true, true, false);
    gateway.nvidiaEnabled = true;
    gateway.nvidiaApiKey = QStringLiteral("nv-key");
    gateway.ollamaEnabled = true;
    auto model = page();
    model->setPollinationsEnabled(true);
    EXPECT_FALSE(storage.settings().enableNvidiaLocal);
    EXPECT_FALSE(storage.settings().enableOllamaVision);
    EXPECT_FALSE(gateway.nvidiaEnabled);
    EXPECT_FALSE(gateway.nvidiaApiKey.has_value());
    EXPECT_FALSE(gateway.ollamaEnabled);
    EXPECT_TRUE(gateway.pollinationsCustomEnabled);
    settle();
    EXPECT_EQ(model->selection(), ProvidersPageModel::Pollinations);

    model->setPollinationsEnabled(false);
    settle();
    EXPECT_FALSE(storage.settings().enableNvidiaLocal);
    EXPECT_FALSE(storage.settings().enableOllamaVision);
    EXPECT_FALSE(gateway.pollinationsCustomEnabled);
    // The section stays; no badge.
    EXPECT_EQ(model->selection(), ProvidersPageModel::Pollinations);
    EXPECT_FALSE(model->nvidiaOn() || model->ollamaOn() || model->pollinationsOn());
}

TEST_F(ProvidersPageModelTest, OpensOnTheProviderThatIsOnAndAClickOnlyPicksTheSection)
{
    struct Case {
        bool nvidia, ollama, pollinations;
        int selection;
    };
    for (const Case &c : {Case{false, false, false, ProvidersPageModel::Nvidia},
                          Case{false, true, false, ProvidersPageModel::Ollama},
                          Case{true, false, false, ProvidersPageModel::Nvidia},
                          Case{true, true, false, ProvidersPageModel::Ollama},
                          Case{true, true, true, ProvidersPageModel::Pollinations}}) {
        setSwitches(c.nvidia, c.ollama, c.pollinations);
        auto model = page();
        EXPECT_EQ(model->selection(), c.selection);
        EXPECT_EQ(model->nvidiaOn(), c.nvidia);
        EXPECT_EQ(model->ollamaOn(), c.ollama);
        EXPECT_EQ(model->pollinationsOn(), c.pollinations);
    }
    setSwitches(false, true, false);
    auto model = page();
    const int before = announcements;
    model->select(ProvidersPageModel::Pollinations);
    EXPECT_EQ(model->selection(), ProvidersPageModel::Pollinations);
    EXPECT_EQ(announcements, before);
    EXPECT_TRUE(storage.settings().enableOllamaVision);
}

TEST_F(ProvidersPageModelTest, KeysAreStoredAsTypedAndReachTheGatewayTrimmed)
{
    auto model = page();
    // NVIDIA: pushed only while on.
    model->setNvidiaKey(QStringLiteral("  nv-1  "));
    EXPECT_EQ(credentials.entries.value(key(CredentialStore::nvidiaApiKey)), QStringLiteral("  nv-1  "));
    EXPECT_FALSE(gateway.nvidiaApiKey.has_value());
    model->setNvidiaEnabled(true);
    EXPECT_EQ(gateway.nvidiaApiKey, QStringLiteral("nv-1"));
    settle();
    EXPECT_TRUE(model->nvidiaWarnings().isEmpty());
    model->setNvidiaKey(QStringLiteral("   "));
    settle();
    EXPECT_FALSE(gateway.nvidiaApiKey.has_value());
    EXPECT_EQ(model->nvidiaWarnings(), QStringList{QStringLiteral("API key is required for local NVIDIA support.")});
    model->setNvidiaEnabled(false);
    EXPECT_FALSE(gateway.nvidiaApiKey.has_value());
    EXPECT_TRUE(model->nvidiaWarnings().isEmpty());

    // Ollama and Pollinations keys: pushed whether the provider is on or off; no settings save.
    const AppSettings before = saved();
    model->setOllamaCloudKey(QStringLiteral(" oc "));
    model->setOllamaLocalKey(QStringLiteral("\tol\n"));
    model->setPollinationsKey(QStringLiteral(" pk "));
    EXPECT_EQ(gateway.ollamaCloudApiKey, QStringLiteral("oc"));
    EXPECT_EQ(gateway.ollamaLocalApiKey, QStringLiteral("ol"));
    EXPECT_EQ(gateway.pollinationsApiKey, QStringLiteral("pk"));
    EXPECT_EQ(model->ollamaCloudKey(), QStringLiteral(" oc "));
    EXPECT_EQ(credentials.entries.value(key(CredentialStore::ollamaLocalApiKey)), QStringLiteral("\tol\n"));
    EXPECT_EQ(saved().encode(), before.encode());
    // A key edit announces a change, so the page redraws.
    const int announced = announcements;
    model->setOllamaCloudKey(QStringLiteral(" "));
    settle();
    EXPECT_GT(announcements, announced);
    EXPECT_FALSE(gateway.ollamaCloudApiKey.has_value());
}

TEST_F(ProvidersPageModelTest, AnUnreachableStoreIsSaidNextToTheFieldsAndTheKeyLastsForTheRun)
{
    auto model = page();
    EXPECT_TRUE(model->storeNotice().isEmpty());
    QSignalSpy changed(model.get(), &ProvidersPageModel::valuesChanged);
    credentials.available = false;
    model->setNvidiaKey(QStringLiteral("nv-run"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->storeNotice().isEmpty(); }, 5000));
    EXPECT_TRUE(model->storeNotice().contains(QStringLiteral("Secret Service")));
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_EQ(model->nvidiaKey(), QStringLiteral("nv-run"));
    EXPECT_FALSE(credentials.entries.contains(key(CredentialStore::nvidiaApiKey)));
    storage.set(&AppSettings::appLanguage, QStringLiteral("zh"));
    settle();
    EXPECT_TRUE(model->storeNotice().startsWith(QStringLiteral("无法连接")));
}

TEST_F(ProvidersPageModelTest, OllamaModeIsReadTrimmedAndTheFieldsSaveAndPushAtEveryEdit)
{
    for (const auto &[stored, local] : {std::pair{QStringLiteral(" local "), true}, {QStringLiteral("local"), true},
                                        {QStringLiteral(""), false}, {QStringLiteral("Local"), false},
                                        {QStringLiteral("cloud"), false}}) {
        storage.set(&AppSettings::ollamaMode, stored);
        EXPECT_EQ(page()->ollamaLocalMode(), local) << stored.toStdString();
    }
    auto model = page();
    model->setOllamaLocalMode(true);
    EXPECT_EQ(saved().ollamaMode, QStringLiteral("local"));
    EXPECT_EQ(gateway.ollamaMode, OllamaMode::local);
    model->setOllamaLocalModel(QStringLiteral(" llava "));
    EXPECT_EQ(saved().ollamaLocalModel, QStringLiteral(" llava "));
    EXPECT_EQ(gateway.ollamaLocalModel, QStringLiteral("llava"));
    model->setOllamaLocalModel(QString());
    EXPECT_FALSE(gateway.ollamaLocalModel.has_value());
    model->setOllamaLocalEndpoint(QStringLiteral(" http://127.0.0.1:9/api/chat "));
    EXPECT_EQ(gateway.ollamaLocalEndpoint, QStringLiteral("http://127.0.0.1:9/api/chat"));
    model->setOllamaCloudModel(QStringLiteral(" gemma3:4b "));
    EXPECT_EQ(saved().ollamaCloudModel, QStringLiteral(" gemma3:4b "));
    EXPECT_EQ(gateway.ollamaCloudModel, QStringLiteral("gemma3:4b"));

    // The two "required" lines show only while Ollama Vision is on.
    model->setOllamaCloudModel(QString());
    settle();
    EXPECT_TRUE(model->ollamaCloudWarnings().isEmpty());
    model->setOllamaEnabled(true);
    settle();
    EXPECT_EQ(model->ollamaCloudWarnings(), (QStringList{QStringLiteral("Select a cloud model to continue."),
                                                         QStringLiteral("API key is required for cloud mode.")}));
}

TEST_F(ProvidersPageModelTest, CloudModelListLoadsOnceRefreshesAndKeepsTheListOnFailure)
{
    const QJsonObject list{{"models", QJsonArray{QJsonObject{{"name", "qwen3-vl"}}, QJsonObject{{"name", "gemma3"}}}}};
    server.enqueue("GET", "/cloud/api/tags", test::Reply::json(list).after(std::chrono::milliseconds(150)));
    auto model = page();
    model->select(ProvidersPageModel::Ollama);
    model->loadCloudModels(false);
    EXPECT_TRUE(model->isLoadingCloudModels());
    model->loadCloudModels(true); // a refresh during a load does nothing
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isLoadingCloudModels(); }, 5000));
    EXPECT_EQ(model->cloudModels(), (QStringList{QStringLiteral("gemma3"), QStringLiteral("qwen3-vl")}));
    EXPECT_EQ(server.requests("/cloud/api/tags").size(), 1u);
    model->loadCloudModels(false); // the menu opened again: no new load
    EXPECT_FALSE(model->isLoadingCloudModels());
    EXPECT_EQ(server.requests("/cloud/api/tags").size(), 1u);

    // A failed refresh keeps the list and shows the error until the next load starts.
    server.enqueue("GET", "/cloud/api/tags", test::Reply::text(503, "busy"));
    model->loadCloudModels(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isLoadingCloudModels(); }, 5000));
    EXPECT_EQ(model->cloudModels().size(), 2);
    EXPECT_EQ(model->cloudModelsError(), QStringLiteral("API error (503): busy"));
    EXPECT_TRUE(model->ollamaCloudWarnings().contains(model->cloudModelsError()));
    server.enqueue("GET", "/cloud/api/tags", test::Reply::json(QJsonObject{{"models", QJsonArray{}}}));
    model->loadCloudModels(true);
    EXPECT_TRUE(model->cloudModelsError().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isLoadingCloudModels(); }, 5000));
    EXPECT_EQ(model->cloudModelsError(), QStringLiteral("Parse error: No Ollama models found"));

    // Choosing a model from the menu writes, saves and pushes it.
    model->setOllamaCloudModel(QStringLiteral("gemma3"));
    EXPECT_EQ(saved().ollamaCloudModel, QStringLiteral("gemma3"));
    EXPECT_EQ(gateway.ollamaCloudModel, QStringLiteral("gemma3"));
}

TEST_F(ProvidersPageModelTest, ALoadThatOutlivesItsSectionOrPageChangesNothingShown)
{
    const QJsonObject list{{"models", QJsonArray{QJsonObject{{"name", "late"}}}}};
    server.on("GET", "/cloud/api/tags", test::Reply::json(list).after(std::chrono::milliseconds(200)));
    {
        auto model = page();
        model->select(ProvidersPageModel::Ollama);
        model->loadCloudModels(false);
        // Another section, then Ollama again: a fresh, empty section.
        model->select(ProvidersPageModel::Nvidia);
        model->select(ProvidersPageModel::Ollama);
        EXPECT_FALSE(model->isLoadingCloudModels());
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests("/cloud/api/tags").size() == 1; }, 5000));
        QTest::qWait(400);
        EXPECT_TRUE(model->cloudModels().isEmpty());
        // The fresh section loads on its first menu tap.
        model->loadCloudModels(false);
        EXPECT_TRUE(model->isLoadingCloudModels());
    }
    // The page is gone while its load runs; the answer reaches nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests("/cloud/api/tags").size() == 2; }, 5000));
    QTest::qWait(400);
}

TEST_F(ProvidersPageModelTest, CustomPollinationsFieldsAreStoredAsTypedAndPushedNormalised)
{
    auto model = page();
    model->setPollinationsBaseURL(QStringLiteral("https://my.example/ "));
    model->setPollinationsVisionModel(QStringLiteral("openai.pollinations"));
    model->setPollinationsImageModel(QStringLiteral(" flux "));
    EXPECT_EQ(saved().pollinationsBaseURL, QStringLiteral("https://my.example/ "));
    EXPECT_EQ(storage.settings().pollinationsVisionModel, QStringLiteral("openai.pollinations"));
    EXPECT_EQ(gateway.pollinationsBaseURLOverride, QStringLiteral("https://my.example"));
    EXPECT_EQ(gateway.pollinationsVisionModelOverride, QStringLiteral("openai"));
    EXPECT_EQ(gateway.pollinationsImageModelOverride, QStringLiteral("flux"));

    // Warnings only while on, one per blank field, in order; an empty key gives none.
    model->setPollinationsBaseURL(QStringLiteral("  "));
    model->setPollinationsVisionModel(QString());
    settle();
    EXPECT_TRUE(model->pollinationsWarnings().isEmpty());
    model->setPollinationsEnabled(true);
    settle();
    EXPECT_EQ(model->pollinationsWarnings(),
              (QStringList{QStringLiteral("Base URL is required for custom Pollinations."),
                           QStringLiteral("Vision model is required for custom Pollinations.")}));
    EXPECT_FALSE(gateway.pollinationsBaseURLOverride.has_value());
    model->setPollinationsBaseURL(QStringLiteral("https://x"));
    settle();
    EXPECT_EQ(model->pollinationsWarnings().size(), 1);
    storage.set(&AppSettings::appLanguage, QStringLiteral("zh"));
    settle();
    EXPECT_EQ(model->pollinationsWarnings(), QStringList{QStringLiteral("自定义 Pollinations 需要视觉模型。")});
    EXPECT_EQ(model->texts().text("title"), QStringLiteral("服务提供商"));
}
