// Voice input, dictation, auto-reply and window video end to end on the desktop session: a
// real GTK text view, the recognizer on the pipe microphone, the loopback model service.
#include "DesktopEngine.h"
#include "DesktopFixture.h"
#include "PipeMicrophone.h"

#include "engine/SpeechRecognizer.h"
#include "model/AppSettings.h"
#include "platform/audio/PulseDefaultSource.h"
#include "platform/audio/QtAudioInput.h"
#include "platform/speech/PocketsphinxSpeechEngine.h"
#include "support/SpeechSample.h"

#include <QFileInfo>
#include <QImage>
#include <QJsonArray>

#include <gtest/gtest.h>

using namespace tessaryn;
using namespace tessaryn::test;
using Kind = InputState::Kind;

namespace {

constexpr const char *nvidiaPath = "/nvidia/v1/chat/completions";

QStringList gtkView(const QString &text, qsizetype from, qsizetype to)
{
    return {"--view", text, "--focus", "view", "--select", QString::number(from), QString::number(to)};
}

// The engine with the real recognizer on the pipe microphone.
struct SpokenDesktop {
    DesktopEngine engine;
    std::shared_ptr<PocketsphinxSpeechEngine> speech =
        std::make_shared<PocketsphinxSpeechEngine>(std::make_unique<QtAudioInput>());
    SpeechRecognizer recognizer{speech};

    SpokenDesktop()
    {
        AppSettings s = engine.storage.settings();
        s.voiceInputSilenceTimeoutSeconds = 0; // the test ends the turn by its toggle
        s.voiceDictationSilenceTimeoutSeconds = 0;
        s.enableImagePromptEnhancement = false;
        engine.storage.setSettings(s);
        engine.machine.bindSpeechRecognizer(recognizer);
    }

    // One spoken turn: "hello world" into the pipe, heard, then the toggle again.
    void speakTurn(const std::function<void()> &toggle)
    {
        QString why;
        const auto samples = helloWorldSamples(&why);
        ASSERT_TRUE(samples) << why.toStdString();
        const QString pipe = qEnvironmentVariable("XDG_RUNTIME_DIR") + "/mic.fifo";
        ASSERT_TRUE(QFileInfo(pipe).exists()) << "no pipe microphone in this session";
        ASSERT_TRUE(DesktopFixture::run("pactl", {"set-default-source", "fifomic"}));
        ASSERT_TRUE(waitUntil([] { return pulseDefaultSourceName() == "fifomic"; }));

        toggle();
        ASSERT_TRUE(waitUntil([&] { return recognizer.isRecording(); }, 20000));
        ASSERT_TRUE(engine.waitForState(Kind::listeningVoice));
        const QByteArray silence(AudioInput::sampleRate * 2, '\0');
        {
            PipeWriter writer(pipe, *samples + silence);
            EXPECT_TRUE(waitUntil([&] { return engine.machine.currentTranscript().contains("hello"); }, 20000))
                << recognizer.currentTranscript().toStdString();
            EXPECT_TRUE(waitUntil([&] { return writer.done(); }, 20000));
        }
        toggle();
    }
};

int imagesIn(const RecordedRequest &request, QList<QImage> *decoded)
{
    int n = 0;
    const QJsonValue content = request.json().value("messages").toArray().last().toObject().value("content");
    for (const QJsonValue &part : content.toArray()) {
        if (part.toObject().value("type") != QStringLiteral("image_url"))
            continue;
        ++n;
        const QString url = part.toObject().value("image_url").toObject().value("url").toString();
        decoded->append(QImage::fromData(QByteArray::fromBase64(url.section(',', 1).toLatin1()), "JPEG"));
    }
    return n;
}

} // namespace

TEST(SpokenRoadsDesktop, DictationTypesTheTranscript)
{
    auto window = DesktopFixture::start(DesktopFixture::Kind::gtk, gtkView("Note: ", 6, 6));
    ASSERT_TRUE(window);
    SpokenDesktop d;
    ASSERT_TRUE(d.engine.start());
    ASSERT_TRUE(d.engine.desktop.waitForFocusedField("Note: "));
    d.speakTurn([&] { d.engine.machine.toggleVoiceDictation(); });
    EXPECT_TRUE(window->waitForState([](const QJsonObject &s) {
        const QString v = s.value("view").toString();
        return v.startsWith("Note: ") && v.contains("hello");
    }, 10000)) << window->text("view").toStdString();
    EXPECT_TRUE(d.engine.waitForState(Kind::idle, 5000));
    EXPECT_EQ(d.engine.server.requests().size(), 0u);
}

TEST(SpokenRoadsDesktop, VoiceInputEndsWithTheAnswer)
{
    auto window = DesktopFixture::start(DesktopFixture::Kind::gtk, gtkView("Note: ", 6, 6));
    ASSERT_TRUE(window);
    SpokenDesktop d;
    ASSERT_TRUE(d.engine.start());
    ASSERT_TRUE(d.engine.desktop.waitForFocusedField("Note: "));
    d.speakTurn([&] { d.engine.machine.toggleVoiceInput(); });
    EXPECT_TRUE(window->waitForState([](const QJsonObject &s) { return s.value("view").toString() == "Note: ANSWER"; },
                                     15000))
        << window->text("view").toStdString();
    EXPECT_TRUE(d.engine.waitForState(Kind::completed));
    ASSERT_FALSE(d.engine.history.entries().isEmpty());
    EXPECT_TRUE(d.engine.history.entries().first().inputText.contains("hello"));
}

TEST(SpokenRoadsDesktop, AutoReplyKeepsTheSelectedMessage)
{
    const QString message = QStringLiteral("Dear Bob, lunch today?");
    auto window = DesktopFixture::start(DesktopFixture::Kind::gtk, gtkView(message, 0, message.size()));
    ASSERT_TRUE(window);
    DesktopEngine engine;
    engine.server.on("POST", nvidiaPath, Reply::chat(QStringLiteral(" Sure, at noon.")));
    ASSERT_TRUE(engine.start());
    ASSERT_TRUE(engine.desktop.waitForFocusedField(message));
    engine.machine.startAutoReply();
    EXPECT_TRUE(window->waitForState(
        [&](const QJsonObject &s) { return s.value("view").toString() == message + " Sure, at noon."; }, 15000))
        << window->text("view").toStdString();
    EXPECT_TRUE(engine.waitForState(Kind::completed));
    ASSERT_FALSE(engine.history.entries().isEmpty());
    EXPECT_EQ(engine.history.entries().first().inputText, message);
}

TEST(SpokenRoadsDesktop, WindowVideoSendsTheFramesAndWritesTheAnswer)
{
    auto window = DesktopFixture::start(DesktopFixture::Kind::gtk, gtkView("Seen: ", 6, 6));
    ASSERT_TRUE(window);
    DesktopEngine engine;
    engine.server.on("POST", nvidiaPath, Reply::chat(QStringLiteral("A window.")));
    ASSERT_TRUE(engine.start());
    ASSERT_TRUE(engine.desktop.waitForFocusedField("Seen: "));
    engine.machine.startVideoRecording();
    ASSERT_TRUE(engine.waitForState(Kind::recordingVideo));
    // Three passes of the recorder.
    QElapsedTimer recording;
    recording.start();
    ASSERT_TRUE(waitUntil([&] { return recording.elapsed() > engine.recorder.frameInterval() * 2500; }, 5000));
    engine.machine.stopVideoRecording();
    EXPECT_TRUE(window->waitForState([](const QJsonObject &s) { return s.value("view").toString() == "Seen: A window."; },
                                     15000))
        << window->text("view").toStdString();
    EXPECT_TRUE(engine.waitForState(Kind::completed));

    QList<QImage> frames;
    int sent = -1;
    for (const auto &r : engine.server.requests())
        if (r.path == nvidiaPath)
            sent = imagesIn(r, &frames);
    EXPECT_GE(sent, 1);
    EXPECT_LE(sent, 4);
    for (const QImage &frame : frames)
        EXPECT_FALSE(frame.isNull());
    ASSERT_FALSE(engine.history.entries().isEmpty());
    EXPECT_EQ(engine.history.entries().first().inputText, "Describe the video.");
}
