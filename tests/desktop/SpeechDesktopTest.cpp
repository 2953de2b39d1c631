// Speech recognition through the session's sound server: espeak-ng's words written into the
// pipe microphone reach the recognizer through Qt Multimedia and pocketsphinx.
#include "DesktopFixture.h"
#include "RealDesktop.h"

#include "engine/SpeechRecognizer.h"
#include "platform/audio/PulseDefaultSource.h"
#include "platform/audio/QtAudioInput.h"
#include "platform/speech/PocketsphinxSpeechEngine.h"
#include "support/SpeechSample.h"
#include "PipeMicrophone.h"

#include <QAudioDevice>
#include <QFileInfo>
#include <QMediaDevices>

#include <gtest/gtest.h>



using namespace tessaryn;
using tessaryn::test::DesktopFixture;
using tessaryn::test::PipeWriter;
using tessaryn::test::waitUntil;


TEST(SpeechDesktop, HelloWorldThroughThePipeMicrophone)
{
    QString why;
    const auto samples = test::helloWorldSamples(&why);
    ASSERT_TRUE(samples) << why.toStdString();
    const QString pipe = qEnvironmentVariable("XDG_RUNTIME_DIR") + "/mic.fifo";
    ASSERT_TRUE(QFileInfo(pipe).exists()) << "no pipe microphone in this session";
    ASSERT_TRUE(DesktopFixture::run("pactl", {"set-default-source", "fifomic"}));
    // The session's first input is a silent one: the recognizer must take the server's default.
    ASSERT_NE(QMediaDevices::defaultAudioInput().id(), "fifomic");
    ASSERT_TRUE(waitUntil([] { return pulseDefaultSourceName() == "fifomic"; }));

    auto engine = std::make_shared<PocketsphinxSpeechEngine>(std::make_unique<QtAudioInput>());
    SpeechRecognizer recognizer(engine);
    recognizer.prepare();
    EXPECT_EQ(recognizer.language(), "en-US");
    QStringList transcripts;
    QObject::connect(&recognizer, &SpeechRecognizer::currentTranscriptChanged,
                     [&](const QString &text) { transcripts.append(text); });

    recognizer.startRecording();
    ASSERT_TRUE(waitUntil([&] { return recognizer.isRecording(); }));
    // The words, then a second of silence for the decoder to settle on them.
    const QByteArray silence(AudioInput::sampleRate * 2, '\0');
    bool heard = false;
    {
        PipeWriter writer(pipe, *samples + silence);
        heard = waitUntil([&] { return recognizer.currentTranscript().contains("hello"); }, 20000);
        EXPECT_TRUE(waitUntil([&] { return writer.done(); }, 20000));
        EXPECT_TRUE(writer.succeeded());
    }
    EXPECT_TRUE(heard) << "transcripts: " << transcripts.join(" | ").toStdString();
    const qsizetype partials = transcripts.size();

    recognizer.stopRecording();
    ASSERT_TRUE(waitUntil([&] { return !recognizer.isRecognizing(); }, 10000));
    EXPECT_FALSE(recognizer.isRecording());
    EXPECT_TRUE(recognizer.currentTranscript().contains("hello")) << recognizer.currentTranscript().toStdString();
    EXPECT_GT(transcripts.size(), partials); // the final result came after the partial ones
}
