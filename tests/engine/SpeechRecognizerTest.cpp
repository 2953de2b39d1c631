#include "engine/SpeechRecognizer.h"

#include "support/FakeSpeechEngine.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace tessaryn;
using namespace tessaryn::test;
using StartError = SpeechEngine::StartError;

namespace {

// Runs the blocks posted so far.
void turn()
{
    QCoreApplication::processEvents();
}

struct Recognition {
    std::shared_ptr<FakeSpeechEngine> engine = std::make_shared<FakeSpeechEngine>();
    SpeechRecognizer recognizer{engine};
    QStringList events; // the observable writes, in the order they were signalled

    Recognition()
    {
        QObject::connect(&recognizer, &SpeechRecognizer::isRecordingChanged, [this](bool on) {
            events.append(on ? "recording" : "not recording");
        });
        QObject::connect(&recognizer, &SpeechRecognizer::currentTranscriptChanged,
                         [this](const QString &text) { events.append("transcript '" + text + "'"); });
        QObject::connect(&recognizer, &SpeechRecognizer::isRecognizingChanged, [this](bool on) {
            events.append(on ? "recognizing" : "not recognizing");
        });
    }
};

} // namespace

TEST(SpeechRecognizer, ErrorTexts)
{
    using Case = SpeechRecognizerError::Case;
    EXPECT_EQ(SpeechRecognizerError::describe(Case::recognizerNotAvailable),
              "Speech recognition is not available on this device");
    EXPECT_EQ(SpeechRecognizerError::describe(Case::speechNotAuthorized),
              "Speech recognition permission is required. Please allow it in System Settings.");
    EXPECT_EQ(SpeechRecognizerError::describe(Case::microphoneNotAuthorized),
              "Microphone access is required. Please allow it in System Settings.");
    EXPECT_EQ(SpeechRecognizerError::describe(Case::microphoneUnavailable),
              "No microphone input device is available.");
    EXPECT_EQ(SpeechRecognizerError::describe(Case::requestCreationFailed),
              "Failed to create speech recognition request");
    EXPECT_STREQ(SpeechRecognizerError(Case::microphoneUnavailable).what(),
                 "No microphone input device is available.");
}

// Each failing check throws its error and leaves nothing open or recording.
TEST(SpeechRecognizer, StartFailures)
{
    using Case = SpeechRecognizerError::Case;
    struct Row {
        const char *name;
        bool available;
        bool inputDevice;
        StartError startError;
        Case expected;
        QStringList calls;
        bool authorized;
    };
    const Row rows[] = {
        {"no model", false, true, StartError::none, Case::recognizerNotAvailable, {}, false},
        {"no input device", true, false, StartError::none, Case::microphoneUnavailable, {}, true},
        {"device gone at the start", true, true, StartError::noInputDevice, Case::microphoneUnavailable,
         {"start 1"}, true},
        {"device does not open", true, true, StartError::inputOpenFailed, Case::microphoneNotAuthorized,
         {"start 1"}, true},
        {"no session", true, true, StartError::sessionFailed, Case::requestCreationFailed, {"start 1"}, true},
        {"model lost", true, true, StartError::notAvailable, Case::recognizerNotAvailable, {"start 1"}, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Recognition r;
        r.engine->available = row.available;
        r.engine->inputDevice = row.inputDevice;
        r.engine->startError = row.startError;
        try {
            r.recognizer.startRecording();
            ADD_FAILURE() << "no error";
        } catch (const SpeechRecognizerError &error) {
            EXPECT_EQ(error.errorCase(), row.expected);
            EXPECT_EQ(error.description(), SpeechRecognizerError::describe(row.expected));
        }
        EXPECT_FALSE(r.recognizer.isRecognizing());
        turn();
        EXPECT_EQ(r.engine->calls, row.calls);
        EXPECT_TRUE(r.engine->openSessions.isEmpty());
        EXPECT_FALSE(r.recognizer.isRecording());
        EXPECT_EQ(r.recognizer.isAuthorized(), row.authorized);
        EXPECT_TRUE(r.events.isEmpty()) << r.events.join(", ").toStdString();
    }
}

// Start, partial, stop, final: the fields change one turn after their cause, the transcript
// stays after the stop, and the final result still updates it once isRecording is false.
TEST(SpeechRecognizer, RecordingToFinalResult)
{
    Recognition r;
    EXPECT_EQ(r.engine->loadedLocale, ""); // the model loads at the first recording

    r.recognizer.startRecording();
    EXPECT_EQ(r.engine->loadedLocale, "zh-CN");
    EXPECT_EQ(r.recognizer.language(), "en-US");
    EXPECT_FALSE(r.recognizer.isRecording()); // posted
    EXPECT_TRUE(r.recognizer.isRecognizing());
    EXPECT_TRUE(r.recognizer.isAuthorized());
    turn();
    EXPECT_TRUE(r.recognizer.isRecording());
    EXPECT_EQ(r.events, QStringList({"recording", "transcript ''", "recognizing"}));

    r.engine->partial(1, "hello");
    turn();
    EXPECT_EQ(r.recognizer.currentTranscript(), "hello");

    r.events.clear();
    r.recognizer.stopRecording();
    EXPECT_TRUE(r.recognizer.isRecognizing());
    turn();
    EXPECT_FALSE(r.recognizer.isRecording());
    EXPECT_TRUE(r.recognizer.isRecognizing());
    EXPECT_EQ(r.recognizer.currentTranscript(), "hello");

    r.engine->partial(1, "hello word");
    r.engine->final(1, "hello world");
    EXPECT_TRUE(r.recognizer.isRecognizing()); // until the final result's block has run
    turn();
    EXPECT_EQ(r.recognizer.currentTranscript(), "hello world");
    EXPECT_FALSE(r.recognizer.isRecognizing());
    EXPECT_EQ(r.events, QStringList({"not recording", "transcript 'hello word'", "transcript 'hello world'",
                                     "not recording", "not recognizing"}));
    EXPECT_EQ(r.engine->calls, QStringList({"start 1", "finish 1"}));

    // A stop with nothing running only says so again.
    r.recognizer.stopRecording();
    turn();
    EXPECT_EQ(r.engine->calls, QStringList({"start 1", "finish 1"}));
    EXPECT_EQ(r.recognizer.currentTranscript(), "hello world");
}

// A start and a stop in one turn: the road sees the recording still being recognised, and the
// final result the engine sends afterwards arrives.
TEST(SpeechRecognizer, StopInTheTurnOfTheStart)
{
    Recognition r;
    r.engine->finalOnFinish = "quick";
    r.recognizer.startRecording();
    r.recognizer.stopRecording();
    EXPECT_TRUE(r.recognizer.isRecognizing());
    turn();
    turn();
    EXPECT_EQ(r.recognizer.currentTranscript(), "quick");
    EXPECT_FALSE(r.recognizer.isRecognizing());
    EXPECT_FALSE(r.recognizer.isRecording());
}

TEST(SpeechRecognizer, CancelClearsTheTranscriptAndDropsTheSession)
{
    for (const bool stoppedFirst : {false, true}) {
        SCOPED_TRACE(stoppedFirst ? "cancel while finishing" : "cancel while recording");
        Recognition r;
        r.recognizer.startRecording();
        r.engine->partial(1, "abc");
        turn();
        if (stoppedFirst)
            r.recognizer.stopRecording();
        r.recognizer.cancelRecording();
        turn();
        EXPECT_FALSE(r.recognizer.isRecognizing());
        EXPECT_EQ(r.recognizer.currentTranscript(), "");
        EXPECT_FALSE(r.recognizer.isRecording());
        EXPECT_EQ(r.engine->calls.last(), "cancel 1");
        EXPECT_TRUE(r.engine->openSessions.isEmpty());

        // Whatever the engine still had on its way for the cancelled session is ignored.
        r.engine->partial(1, "late");
        r.engine->final(1, "late final");
        turn();
        EXPECT_EQ(r.recognizer.currentTranscript(), "");
        EXPECT_FALSE(r.recognizer.isRecognizing());
    }
}

// A new recording while the earlier one is still recording or still waiting for its final
// result: the earlier session is cancelled before the new one opens the microphone, and its
// late results and errors neither end the new recording nor write its transcript.
TEST(SpeechRecognizer, LateResultsOfAnEarlierSession)
{
    for (const bool stoppedFirst : {false, true}) {
        SCOPED_TRACE(stoppedFirst ? "restart while finishing" : "restart while recording");
        Recognition r;
        r.recognizer.startRecording();
        r.engine->partial(1, "first words");
        turn();
        if (stoppedFirst)
            r.recognizer.stopRecording();
        r.recognizer.startRecording();
        const QStringList expected = stoppedFirst ? QStringList{"start 1", "finish 1", "cancel 1", "start 2"}
                                                  : QStringList{"start 1", "cancel 1", "start 2"};
        EXPECT_EQ(r.engine->calls, expected);
        EXPECT_EQ(r.engine->mostOpenAtOnce, 1);
        EXPECT_EQ(r.engine->openSessions, QSet<quint64>{2});
        turn();
        EXPECT_TRUE(r.recognizer.isRecording());
        EXPECT_EQ(r.recognizer.currentTranscript(), "");

        r.engine->partial(2, "second");
        r.engine->final(1, "first words final");
        r.engine->partial(1, "first words again");
        r.engine->fail(1);
        turn();
        EXPECT_EQ(r.recognizer.currentTranscript(), "second");
        EXPECT_TRUE(r.recognizer.isRecording());
        EXPECT_TRUE(r.recognizer.isRecognizing());
        EXPECT_EQ(r.engine->calls, expected); // nothing stopped or cancelled the new session
        EXPECT_EQ(r.engine->openSessions, QSet<quint64>{2});

        r.recognizer.stopRecording();
        r.engine->final(2, "second final");
        turn();
        EXPECT_EQ(r.recognizer.currentTranscript(), "second final");
        EXPECT_FALSE(r.recognizer.isRecognizing());
    }
}

// An error reported while recording ends the recording quietly; what was heard stays, and the
// next start records again.
TEST(SpeechRecognizer, EngineErrorEndsTheRecording)
{
    Recognition r;
    r.recognizer.startRecording();
    r.engine->partial(1, "so far");
    turn();
    r.engine->fail(1);
    turn();
    EXPECT_FALSE(r.recognizer.isRecording());
    EXPECT_FALSE(r.recognizer.isRecognizing());
    EXPECT_EQ(r.recognizer.currentTranscript(), "so far");

    r.engine->partial(1, "after the error");
    r.recognizer.startRecording();
    turn();
    EXPECT_EQ(r.engine->calls, QStringList({"start 1", "start 2"}));
    EXPECT_TRUE(r.recognizer.isRecording());
    EXPECT_EQ(r.recognizer.currentTranscript(), "");
}
