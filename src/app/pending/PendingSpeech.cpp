// Stands in for the speech recognizer and the window recorder until their implementations are
// part of the engine; CMake drops this file as soon as they are.
#include "app/SpeechSetup.h"
#include "engine/SpeechRecognizer.h"
#include "engine/WindowVideoRecorder.h"

namespace tessaryn {

std::shared_ptr<SpeechEngine> createSpeechEngine() { return nullptr; }

QString SpeechRecognizerError::describe(Case) { return QStringLiteral("Speech recognition is not available"); }

struct SpeechRecognizer::Private {};
SpeechRecognizer::SpeechRecognizer(std::shared_ptr<SpeechEngine>, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>()) {}
SpeechRecognizer::~SpeechRecognizer() = default;
bool SpeechRecognizer::isRecording() const { return false; }
QString SpeechRecognizer::currentTranscript() const { return {}; }
bool SpeechRecognizer::isAuthorized() const { return false; }
void SpeechRecognizer::startRecording()
{
    throw SpeechRecognizerError(SpeechRecognizerError::Case::recognizerNotAvailable);
}
void SpeechRecognizer::stopRecording() {}
void SpeechRecognizer::cancelRecording() {}

struct WindowVideoRecorder::Private {
    double frameInterval;
    int maxFrames;
};
WindowVideoRecorder::WindowVideoRecorder(ContextCapturer &, double frameInterval, int maxFrames,
                                         QObject *parent)
    : QObject(parent), d(std::make_unique<Private>(Private{frameInterval, maxFrames})) {}
WindowVideoRecorder::~WindowVideoRecorder() = default;
QCoro::Task<> WindowVideoRecorder::startCapture() { co_return; }
QCoro::Task<QList<QByteArray>> WindowVideoRecorder::stopCapture() { co_return {}; }
bool WindowVideoRecorder::isCapturing() const { return false; }
double WindowVideoRecorder::frameInterval() const { return d->frameInterval; }
int WindowVideoRecorder::maxFrames() const { return d->maxFrames; }

} // namespace tessaryn
