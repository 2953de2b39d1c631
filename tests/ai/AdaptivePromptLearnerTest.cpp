#include "ai/AdaptivePromptLearner.h"
#include "ai/PollinationsService.h"
#include "model/AppPaths.h"
#include "model/HistoryManager.h"
#include "model/StorageManager.h"
#include "model/StoredJson.h"
#include "support/LogCapture.h"
#include "support/LoopbackServer.h"

#include <QFile>
#include <QJsonArray>
#include <QTest>

#include <gtest/gtest.h>

#include <future>

using namespace tessaryn;
using test::LoopbackServer;
using test::Reply;

namespace {

using State = AdaptivePromptLearner::State;

QString repeated(QChar c, int n)
{
    return QString(n, c);
}

} // namespace

TEST(AdaptivePromptLearner, NormalizesSamples)
{
    const QString family = QString::fromUtf8("👨‍👩‍👧");
    const std::pair<QString, std::optional<QString>> cases[] = {
        {"", std::nullopt},
        {" \n\t ", std::nullopt},
        {"  x \n", std::nullopt},
        {family, std::nullopt}, // one character of eight UTF-16 units
        {" two   words\n\n here ", "two words here"},
        {QString::fromUtf8("你好\u3000世界"), QString::fromUtf8("你好 世界")},
        {repeated('a', 280), repeated('a', 280)},
        {repeated('a', 300), repeated('a', 280) + "..."},
        {repeated('a', 279) + family + "b", repeated('a', 279) + family + "..."},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(AdaptivePromptLearner::normalizeSample(text), expected) << text.toStdString();
}

TEST(AdaptivePromptLearner, CleansTheLearnedPrompt)
{
    const std::pair<QString, std::optional<QString>> cases[] = {
        {"  \"Write briefly,\nwith emojis.\"  ", "Write briefly, with emojis."},
        {"'\"Mixed quotes\"'", "Mixed quotes"},
        {"\" spaced inside \"", " spaced inside "},
        {repeated('x', 700), repeated('x', 600)},
        {" \n ", std::nullopt},
        // Blank once the quotes are gone: never replaces a prompt already learned.
        {"\"\"", std::nullopt},
        {"\"  \n '", std::nullopt},
    };
    for (const auto &[reply, expected] : cases)
        EXPECT_EQ(AdaptivePromptLearner::cleanLearnedPrompt(reply), expected) << reply.toStdString();
}

TEST(AdaptivePromptLearner, BuildsTheFixedPrompts)
{
    EXPECT_EQ(AdaptivePromptLearner::learnerSystemPrompt().toUtf8().size(), 499);
    EXPECT_EQ(AdaptivePromptLearner::learnerSystemPrompt().count(u'\n'), 7);
    EXPECT_EQ(AdaptivePromptLearner::buildLearningPrompt({"hi there", "ok then"}),
              "Recent user inputs:\nInput 1: hi there\nInput 2: ok then\n"
              "Write the updated system prompt now.");
}

TEST(AdaptivePromptLearner, ReadsAndWritesTheStateFile)
{
    const State dated{{"one", "two"}, StoredDate{700000000.5}};
    EXPECT_EQ(dated.encode(), R"({"lastUpdatedAt":700000000.5,"pendingInputs":["one","two"]})");
    EXPECT_EQ(State::decode(dated.encode()), dated);
    EXPECT_EQ(State::decode(R"({"pendingInputs":[],"other":1})"), State::empty());

    for (const char *bad : {R"({"lastUpdatedAt":1})", R"({"pendingInputs":[1]})",
                            R"({"pendingInputs":[],"lastUpdatedAt":"x"})", "[]", "{"}) {
        QString error;
        EXPECT_FALSE(State::decode(bad, &error)) << bad;
        EXPECT_FALSE(error.isEmpty()) << bad;
    }
}

// A learner whose text model is a loopback server.
class LearnerRun : public ::testing::Test {
protected:
    LearnerRun()
    {
        PollinationsEndpoints endpoints;
        endpoints.defaultPollinationsBaseURL = server.baseURL();
        endpoints.glmBaseURL = server.url(LoopbackServer::glmBasePath);
        gateway = std::make_unique<PollinationsService>(std::nullopt, std::nullopt, std::nullopt,
                                                        QString(), endpoints);
    }
    ~LearnerRun() override { releaseModel(); }

    std::unique_ptr<AdaptivePromptLearner> makeLearner(int interval)
    {
        return std::make_unique<AdaptivePromptLearner>(storage, *gateway, history, interval);
    }

    // The model answers once the test lets it.
    void holdModelAnswer(const QString &content)
    {
        server.on("POST", LoopbackServer::chatPath,
                  [gate = m_gate, content](const test::RecordedRequest &) {
                      gate.wait();
                      return Reply::chat(content);
                  });
    }
    void releaseModel()
    {
        if (!m_released)
            m_release.set_value();
        m_released = true;
    }

    // Waits until every step queued on the learner so far has run.
    static bool drain(AdaptivePromptLearner &learner)
    {
        bool done = false;
        QMetaObject::invokeMethod(&learner, [&done] { done = true; }, Qt::QueuedConnection);
        return QTest::qWaitFor([&] { return done; });
    }
    bool waitForModelRequests(size_t count)
    {
        return QTest::qWaitFor([&] { return server.requests(LoopbackServer::chatPath).size() >= count; });
    }
    static bool waitUntilIdle(AdaptivePromptLearner &learner)
    {
        return QTest::qWaitFor([&] { return !learner.isUpdating(); }) && drain(learner);
    }
    QString userMessage(size_t request) const
    {
        const QJsonArray messages =
            server.requests(LoopbackServer::chatPath).at(request).json().value("messages").toArray();
        return messages.last().toObject().value("content").toString();
    }
    void setLearning(bool on) { storage.set(&AppSettings::enableLocalLearning, on); }

    LoopbackServer server;
    StorageManager storage;
    HistoryManager history{20};
    std::unique_ptr<PollinationsService> gateway;

private:
    std::promise<void> m_release;
    std::shared_future<void> m_gate = m_release.get_future().share();
    bool m_released = false;
};

TEST_F(LearnerRun, LearnsFromAFullBatchAndKeepsWhatCameDuringTheRun)
{
    holdModelAnswer("  \"Short and warm,\nlots of dashes\"  ");
    auto learner = makeLearner(3);
    for (const char *text : {"first  one", "second\none", "x", "third one"})
        learner->recordInput(text);
    ASSERT_TRUE(waitForModelRequests(1));
    learner->recordInput("fourth one"); // recorded while the run is in flight
    ASSERT_TRUE(drain(*learner));
    EXPECT_TRUE(learner->isUpdating());
    setLearning(false); // too late for this run: its request is out, so its answer is kept
    releaseModel();
    ASSERT_TRUE(waitUntilIdle(*learner));

    const auto requests = server.requests(LoopbackServer::chatPath);
    ASSERT_EQ(requests.size(), 1u);
    const QJsonObject body = requests[0].json();
    EXPECT_EQ(body.value("max_tokens").toInt(), 400);
    EXPECT_EQ(body.value("temperature").toDouble(), 0.2);
    const QJsonArray messages = body.value("messages").toArray();
    EXPECT_EQ(messages.first().toObject().value("content").toString(),
              AdaptivePromptLearner::learnerSystemPrompt());
    EXPECT_EQ(userMessage(0), "Recent user inputs:\nInput 1: first one\nInput 2: second one\n"
                              "Input 3: third one\nWrite the updated system prompt now.");

    EXPECT_EQ(storage.settings().adaptiveSystemPrompt, "Short and warm, lots of dashes");
    EXPECT_TRUE(storage.settings().adaptiveSystemPromptUpdatedAt);
    EXPECT_EQ(StorageManager().settings().adaptiveSystemPrompt, "Short and warm, lots of dashes");

    EXPECT_EQ(learner->state().pendingInputs, QStringList{"fourth one"});
    ASSERT_TRUE(learner->state().lastUpdatedAt);
    QFile file(learner->stateFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(State::decode(file.readAll()), learner->state());
}

TEST_F(LearnerRun, AFailedRunKeepsTheBatchForTheNextSample)
{
    server.on("POST", LoopbackServer::chatPath, Reply::text(500, "busy"));
    test::LogCapture log;
    auto learner = makeLearner(2);
    learner->recordInput("alpha one");
    learner->recordInput("beta two");
    ASSERT_TRUE(waitForModelRequests(1));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return log.contains("[AdaptivePrompt] Failed to update system prompt: "); }));
    ASSERT_TRUE(waitUntilIdle(*learner));
    EXPECT_EQ(learner->state().pendingInputs, (QStringList{"alpha one", "beta two"}));
    EXPECT_FALSE(learner->state().lastUpdatedAt);

    learner->recordInput("gamma three");
    ASSERT_TRUE(waitForModelRequests(2));
    EXPECT_EQ(userMessage(1), userMessage(0));
    ASSERT_TRUE(waitUntilIdle(*learner));
    EXPECT_EQ(learner->state().pendingInputs.size(), 3);
    EXPECT_EQ(storage.settings().adaptiveSystemPrompt, "");
}

TEST_F(LearnerRun, ABlankAnswerKeepsThePromptAlreadyLearned)
{
    storage.set(&AppSettings::adaptiveSystemPrompt, QStringLiteral("my old voice"));
    server.on("POST", LoopbackServer::chatPath, Reply::chat("\"  \""));
    EXPECT_EQ(makeLearner(-3)->learningInterval(), 1);
    auto learner = makeLearner(0); // counts as 1
    EXPECT_EQ(learner->learningInterval(), 1);
    learner->recordInput("hello there");
    ASSERT_TRUE(waitForModelRequests(1));
    ASSERT_TRUE(waitUntilIdle(*learner));
    EXPECT_EQ(storage.settings().adaptiveSystemPrompt, "my old voice");
    EXPECT_FALSE(storage.settings().adaptiveSystemPromptUpdatedAt);
    EXPECT_EQ(learner->state().pendingInputs, QStringList{"hello there"});
}

TEST_F(LearnerRun, SeedsFromTheHistoryWithoutStartingARun)
{
    for (int i = 1; i <= 20; ++i) {
        HistoryEntry entry;
        entry.id = QUuid::createUuid();
        entry.timestamp = StoredDate::now();
        entry.inputText = i == 5 ? QStringLiteral(" ") : QStringLiteral("request  %1").arg(i);
        history.addEntry(entry); // newest first
    }
    auto learner = makeLearner(40);
    learner->scheduleUpdateCheck();
    ASSERT_TRUE(drain(*learner));
    ASSERT_TRUE(drain(*learner));

    QStringList expected;
    for (int i = 20; i >= 1; --i)
        if (i != 5)
            expected.append(QStringLiteral("request %1").arg(i));
    EXPECT_EQ(learner->state().pendingInputs, expected);
    EXPECT_TRUE(QFile::exists(learner->stateFilePath()));
    EXPECT_FALSE(learner->isUpdating());
    EXPECT_EQ(server.requestCount(), 0u);

    // Seeding happens only into an empty state: a restart keeps what is pending.
    learner.reset();
    HistoryEntry newer;
    newer.id = QUuid::createUuid();
    newer.timestamp = StoredDate::now();
    newer.inputText = QStringLiteral("newest");
    history.addEntry(newer);
    EXPECT_EQ(makeLearner(40)->state().pendingInputs, expected);
}

TEST_F(LearnerRun, DoesNothingWhileLearningIsOff)
{
    setLearning(false);
    HistoryEntry entry;
    entry.id = QUuid::createUuid();
    entry.timestamp = StoredDate::now();
    entry.inputText = QStringLiteral("from history");
    history.addEntry(entry);
    server.on("POST", LoopbackServer::chatPath, Reply::chat("learned"));

    auto learner = makeLearner(1);
    learner->recordInput("some input");
    learner->scheduleUpdateCheck();
    ASSERT_TRUE(drain(*learner));
    ASSERT_TRUE(drain(*learner));
    EXPECT_TRUE(learner->state().pendingInputs.isEmpty());
    EXPECT_FALSE(QFile::exists(learner->stateFilePath()));
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(LearnerRun, AnUnreadableStateFileIsReportedAndStartsEmpty)
{
    setLearning(false); // no seeding, so the file stays as it is
    const QString path = AppPaths::dataFolder() + "/" + AdaptivePromptLearner::stateFileName;
    ASSERT_TRUE(AppPaths::writeFileAtomically(path, R"({"lastUpdatedAt":3})"));
    test::LogCapture log;
    auto learner = makeLearner(40);
    EXPECT_TRUE(log.contains("[AdaptivePrompt] Failed to load state: "));
    EXPECT_EQ(learner->state(), State::empty());

    ASSERT_TRUE(AppPaths::writeFileAtomically(path, R"({"pendingInputs":["kept"]})"));
    EXPECT_EQ(makeLearner(40)->state(), (State{{"kept"}, std::nullopt}));
}
