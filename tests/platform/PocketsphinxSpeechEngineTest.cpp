#include "platform/speech/PocketsphinxSpeechEngine.h"

#include "support/FakeAudioInput.h"
#include "support/LogCapture.h"
#include "support/SpeechSample.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

using namespace tessaryn;
using namespace tessaryn::test;
using StartError = SpeechEngine::StartError;

namespace {

const QString systemModels = QStringLiteral("/usr/share/pocketsphinx/model");

void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// The files a model folder needs: an acoustic model folder, a language model, a dictionary.
void makeModel(const QString &folder, bool withDictionary = true, const QString &lm = "words.lm.bin")
{
    touch(folder + "/acoustic/mdef");
    touch(folder + "/" + lm);
    if (withDictionary)
        touch(folder + "/words.dict");
}

struct Result {
    quint64 session;
    QString text;
    bool isFinal;
    bool onMainThread;
};

// The real engine with the installed en-US model, listening to a fake microphone.
struct Engine {
    FakeAudioInput *audio = new FakeAudioInput;
    PocketsphinxSpeechEngine engine{std::unique_ptr<AudioInput>(audio), {systemModels}};
    QList<Result> results;
    QList<quint64> failures;

    Engine()
    {
        QObject::connect(&engine, &SpeechEngine::transcribed, [this](quint64 s, const QString &text, bool final) {
            results.append({s, text, final, QThread::currentThread() == qApp->thread()});
        });
        QObject::connect(&engine, &SpeechEngine::failed, [this](quint64 s, const QString &) { failures.append(s); });
        engine.load(QStringLiteral("zh-CN"));
    }

    bool waitForFinal(quint64 session)
    {
        return QTest::qWaitFor(
            [&] {
                return std::any_of(results.begin(), results.end(),
                                   [&](const Result &r) { return r.session == session && r.isFinal; });
            },
            20000);
    }
    // Lets every piece of work posted to the decoder finish and report back.
    void drain()
    {
        bool done = false;
        engine.start(999);
        engine.finish(999);
        done = waitForFinal(999);
        ASSERT_TRUE(done);
        results.erase(std::remove_if(results.begin(), results.end(), [](const Result &r) { return r.session == 999; }),
                      results.end());
    }
};

QByteArray speech()
{
    QString why;
    const auto samples = helloWorldSamples(&why);
    EXPECT_TRUE(samples) << why.toStdString();
    return samples.value_or(QByteArray());
}

} // namespace

TEST(SpeechModel, LookupByLocaleWithEnglishFallback)
{
    struct Row {
        const char *name;
        QStringList userModels;   // folders made under the user's root
        QStringList systemModels; // folders made under the system root
        QStringList incomplete;   // folders under the user's root that miss the dictionary
        QString expectedLocale;   // empty: none found
        QString expectedRoot;     // "user" or "system"
        QString expectedFolder;
    };
    const Row rows[] = {
        {"zh-CN model of the user's", {"zh-CN", "en-US"}, {"en-us"}, {}, "zh-CN", "user", "zh-CN"},
        {"zh-CN model in pocketsphinx's folder", {"en-US"}, {"zh-cn"}, {}, "zh-CN", "system", "zh-cn"},
        {"English of the user's before the system's", {"en-US"}, {"en-us"}, {}, "en-US", "user", "en-US"},
        {"English of the system's", {}, {"en-us"}, {}, "en-US", "system", "en-us"},
        {"incomplete zh-CN model", {}, {"en-us"}, {"zh-CN"}, "en-US", "system", "en-us"},
        {"no model at all", {}, {}, {"zh-CN"}, "", "", ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir user, system;
        for (const QString &f : row.userModels)
            makeModel(user.filePath(f));
        for (const QString &f : row.systemModels)
            makeModel(system.filePath(f));
        for (const QString &f : row.incomplete)
            makeModel(user.filePath(f), false);
        const auto model = SpeechModel::find(QStringLiteral("zh-CN"), {user.path(), system.path()});
        if (row.expectedLocale.isEmpty()) {
            EXPECT_FALSE(model);
            continue;
        }
        ASSERT_TRUE(model);
        EXPECT_EQ(model->locale, row.expectedLocale);
        const QString folder = (row.expectedRoot == "user" ? user : system).filePath(row.expectedFolder);
        EXPECT_EQ(model->acousticModel, folder + "/acoustic");
        EXPECT_EQ(model->languageModel, folder + "/words.lm.bin");
        EXPECT_EQ(model->dictionary, folder + "/words.dict");
    }

    // A phone-loop model is no language model for dictation; the installed model folder has
    // both kinds.
    QTemporaryDir phones;
    makeModel(phones.filePath("en-US"), true, "words-phone.lm.bin");
    EXPECT_FALSE(SpeechModel::inFolder(phones.filePath("en-US"), "en-US"));
    const auto installed = SpeechModel::find(QStringLiteral("en-US"), {systemModels});
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed->languageModel, systemModels + "/en-us/en-us.lm.bin");
}

TEST(PocketsphinxSpeechEngine, UnavailableWithoutALoadableModel)
{
    for (const bool brokenFiles : {false, true}) {
        SCOPED_TRACE(brokenFiles ? "model files that do not load" : "no model");
        QTemporaryDir root;
        if (brokenFiles)
            makeModel(root.filePath("en-US"));
        auto *audio = new FakeAudioInput;
        PocketsphinxSpeechEngine engine(std::unique_ptr<AudioInput>(audio), {root.path()});
        LogCapture log;
        engine.load(QStringLiteral("zh-CN"));
        EXPECT_FALSE(engine.isAvailable());
        EXPECT_EQ(engine.start(1), StartError::notAvailable);
        EXPECT_EQ(audio->opens, 0);
        EXPECT_TRUE(log.contains(brokenFiles ? "Speech recognition is not available: the speech model in"
                                             : "Speech recognition is not available: no speech model for zh-CN or "
                                               "en-US is installed"))
            << log.joined().toStdString();
        EXPECT_EQ(engine.language(), brokenFiles ? "en-US" : "");
    }
}

// A damaged model of the user's (pocketsphinx calls exit() on it): its trial fails and says so
// in one line, it is not used, the installed model serves; and the engine ends at once.
TEST(PocketsphinxSpeechEngine, ADamagedModelIsNotUsedAndTheInstalledOneServes)
{
    QTemporaryDir user;
    ASSERT_TRUE(makeDamagedSpeechModel(user.filePath("zh-CN")));
    const QByteArray samples = speech();
    ASSERT_FALSE(samples.isEmpty());
    LogCapture log;
    auto *audio = new FakeAudioInput;
    auto engine = std::make_unique<PocketsphinxSpeechEngine>(std::unique_ptr<AudioInput>(audio),
                                                             QStringList{user.path(), systemModels});
    engine->load(QStringLiteral("zh-CN"));
    ASSERT_TRUE(engine->isAvailable()) << log.joined().toStdString();
    EXPECT_EQ(engine->language(), "en-US");
    EXPECT_EQ(log.lines(),
              QStringList({"Speech recognition does not use the speech model in " + user.filePath("zh-CN")
                               + ": it failed to load",
                           "Speech recognition serves en-US: the speech model for zh-CN failed to load"}));
    QList<QString> finals;
    QObject::connect(engine.get(), &SpeechEngine::transcribed, [&](quint64, const QString &text, bool final) {
        if (final)
            finals.append(text);
    });
    ASSERT_EQ(engine->start(1), StartError::none);
    audio->deliverInPieces(samples, 3200);
    engine->finish(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !finals.isEmpty(); }, 20000));
    EXPECT_TRUE(finals.first().contains("hello")) << finals.first().toStdString();

    // Only the damaged model: nothing serves, and the engine goes without waiting on it.
    QTemporaryDir onlyDamaged;
    ASSERT_TRUE(makeDamagedSpeechModel(onlyDamaged.filePath("en-US")));
    log.clear();
    engine = std::make_unique<PocketsphinxSpeechEngine>(std::make_unique<FakeAudioInput>(),
                                                        QStringList{onlyDamaged.path()});
    engine->load(QStringLiteral("zh-CN"));
    EXPECT_FALSE(engine->isAvailable());
    EXPECT_EQ(log.lines(), QStringList({"Speech recognition is not available: the speech model in "
                                        + onlyDamaged.filePath("en-US") + " failed to load"}));
    engine.reset();
}

// espeak-ng's "hello world" through the fake microphone: partial transcripts while the audio
// comes in, a final one after finish, all reported on the main thread.
TEST(PocketsphinxSpeechEngine, RecognisesSpokenWords)
{
    const QByteArray samples = speech();
    ASSERT_FALSE(samples.isEmpty());
    LogCapture log;
    Engine e;
    EXPECT_EQ(e.engine.language(), "en-US");
    EXPECT_TRUE(e.engine.isAvailable());
    EXPECT_EQ(log.lines(), QStringList({"Speech recognition serves en-US: no speech model for zh-CN is installed"}));

    ASSERT_EQ(e.engine.start(1), StartError::none);
    EXPECT_TRUE(e.audio->isOpen());
    e.audio->deliverInPieces(samples.left(samples.size() - 6400), 1600);
    e.audio->bufferedAtClose = samples.right(6400);
    e.engine.finish(1);
    EXPECT_FALSE(e.audio->isOpen());
    ASSERT_TRUE(e.waitForFinal(1));
    ASSERT_GE(e.results.size(), 2);
    const Result final = e.results.last();
    EXPECT_TRUE(final.isFinal);
    EXPECT_TRUE(final.text.contains("hello")) << final.text.toStdString();
    for (const Result &r : e.results) {
        EXPECT_EQ(r.session, 1u);
        EXPECT_TRUE(r.onMainThread);
    }
    EXPECT_FALSE(e.results.first().isFinal);
    EXPECT_TRUE(e.failures.isEmpty());

    // The same model serves the next session.
    e.results.clear();
    ASSERT_EQ(e.engine.start(2), StartError::none);
    e.audio->deliverInPieces(samples, 3200);
    e.engine.finish(2);
    ASSERT_TRUE(e.waitForFinal(2));
    EXPECT_TRUE(e.results.last().text.contains("hello"));
}

// A session replaced while recording or while its final result is on its way, or cancelled,
// reports nothing more; the microphone is open for one session at a time.
TEST(PocketsphinxSpeechEngine, EndedSessionsReportNothing)
{
    const QByteArray samples = speech();
    ASSERT_FALSE(samples.isEmpty());
    Engine e;
    ASSERT_TRUE(e.engine.isAvailable());

    ASSERT_EQ(e.engine.start(1), StartError::none);
    e.audio->deliverInPieces(samples, 1600);
    ASSERT_EQ(e.engine.start(2), StartError::none); // replaces the recording session 1
    e.audio->deliverInPieces(samples, 1600);
    e.engine.finish(2);
    ASSERT_EQ(e.engine.start(3), StartError::none); // replaces the finishing session 2
    e.audio->deliverInPieces(samples, 1600);
    e.engine.cancel(3);
    EXPECT_FALSE(e.audio->isOpen());
    EXPECT_EQ(e.audio->opensWhileOpen, 0);
    EXPECT_EQ(e.audio->opens, 3);
    e.drain();
    EXPECT_TRUE(e.results.isEmpty()) << e.results.size() << " results, first of session "
                                     << (e.results.isEmpty() ? 0 : e.results.first().session);
    EXPECT_TRUE(e.failures.isEmpty());
}

TEST(PocketsphinxSpeechEngine, MicrophoneProblems)
{
    Engine e;
    ASSERT_TRUE(e.engine.isAvailable());
    e.audio->device = false;
    EXPECT_FALSE(e.engine.hasInputDevice());
    EXPECT_EQ(e.engine.start(1), StartError::noInputDevice);
    e.audio->device = true;
    e.audio->openResult = AudioInput::OpenResult::openFailed;
    EXPECT_EQ(e.engine.start(2), StartError::inputOpenFailed);
    e.audio->openResult = AudioInput::OpenResult::opened;

    // The device goes away during a session: the session fails, nothing else is reported.
    ASSERT_EQ(e.engine.start(3), StartError::none);
    e.audio->deliver(QByteArray(3200, '\0'));
    e.audio->fail();
    EXPECT_EQ(e.failures, QList<quint64>({3}));
    e.engine.finish(3);
    e.drain();
    EXPECT_TRUE(e.results.isEmpty());
}
