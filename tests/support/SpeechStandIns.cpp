// Stand-ins for the speech recognizer and the window recorder, whose implementations come
// with the speech work: they let the engine's tests link and record what the machine asks.
// Remove this file when those implementations are merged.
#include "support/SpeechStandIns.h"

#include "engine/SpeechRecognizer.h"
#include "engine/WindowVideoRecorder.h"

namespace tessaryn {

namespace test {
int recorderStopCalls = 0;
int recognizerCancelCalls = 0;
const bool speechStandInsLinked = true;
} // namespace test

struct SpeechRecognizer::Private {
    QString transcript;
};

SpeechRecognizer::SpeechRecognizer(std::shared_ptr<SpeechEngine>, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>()) {}
SpeechRecognizer::~SpeechRecognizer() = default;
bool SpeechRecognizer::isRecording() const { return false; }
QString SpeechRecognizer::currentTranscript() const { return d->transcript; }
bool SpeechRecognizer::isAuthorized() const { return true; }
void SpeechRecognizer::startRecording() {}
void SpeechRecognizer::stopRecording() {}
void SpeechRecognizer::cancelRecording() { ++test::recognizerCancelCalls; }
QString SpeechRecognizerError::describe(Case) { return {}; }

struct WindowVideoRecorder::Private {
    double interval;
    int maxFrames;
};

WindowVideoRecorder::WindowVideoRecorder(ContextCapturer &, double frameInterval, int maxFrames, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>(Private{frameInterval, maxFrames})) {}
WindowVideoRecorder::~WindowVideoRecorder() = default;
QCoro::Task<> WindowVideoRecorder::startCapture() { co_return; }
QCoro::Task<QList<QByteArray>> WindowVideoRecorder::stopCapture()
{
    ++test::recorderStopCalls;
    co_return QList<QByteArray>();
}
bool WindowVideoRecorder::isCapturing() const { return false; }
double WindowVideoRecorder::frameInterval() const { return d->interval; }
int WindowVideoRecorder::maxFrames() const { return d->maxFrames; }

} // namespace tessaryn
