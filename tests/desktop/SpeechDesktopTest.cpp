// Speech recognition through the session's sound server: espeak-ng's words written into the
// pipe microphone reach the recognizer through Qt Multimedia and pocketsphinx.
#include "DesktopFixture.h"
#include "RealDesktop.h"

#include "engine/SpeechRecognizer.h"
#include "platform/audio/PulseDefaultSource.h"
#include "platform/audio/QtAudioInput.h"
#include "platform/speech/PocketsphinxSpeechEngine.h"
#include "support/SpeechSample.h"

#include <QAudioDevice>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMediaDevices>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using namespace tessaryn;
using tessaryn::test::DesktopFixture;
using tessaryn::test::waitUntil;

namespace {

// Writes the samples into the pipe as the sound server reads it, within a bound; a thread of
// its own, since the pipe only takes what the server has made room for.
class PipeWriter {
public:
    PipeWriter(const QString &path, QByteArray bytes)
        : m_thread([this, path, bytes = std::move(bytes)] { write(path, bytes); })
    {
    }
    ~PipeWriter() { m_thread.join(); }
    bool done() const { return m_done; }
    bool succeeded() const { return m_succeeded; }

private:
    void write(const QString &path, const QByteArray &bytes)
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
        qsizetype written = 0;
        const QDeadlineTimer deadline(20000);
        while (fd >= 0 && written < bytes.size() && !deadline.hasExpired()) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
            if (n > 0)
                written += n;
        }
        if (fd >= 0)
            ::close(fd);
        m_succeeded = written == bytes.size();
        m_done = true;
    }

    std::atomic<bool> m_done{false};
    std::atomic<bool> m_succeeded{false};
    std::thread m_thread;
};

} // namespace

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
