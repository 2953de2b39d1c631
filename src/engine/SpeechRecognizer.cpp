#include "engine/SpeechRecognizer.h"

#include "platform/SpeechEngine.h"

namespace tessaryn {

QString SpeechRecognizerError::describe(Case c)
{
    switch (c) {
    case Case::recognizerNotAvailable:
        return QStringLiteral("Speech recognition is not available on this device");
    case Case::speechNotAuthorized:
        return QStringLiteral("Speech recognition permission is required. Please allow it in System Settings.");
    case Case::microphoneNotAuthorized:
        return QStringLiteral("Microphone access is required. Please allow it in System Settings.");
    case Case::microphoneUnavailable:
        return QStringLiteral("No microphone input device is available.");
    case Case::requestCreationFailed:
        return QStringLiteral("Failed to create speech recognition request");
    }
    return {};
}

struct SpeechRecognizer::Private {
    std::shared_ptr<SpeechEngine> engine;
    // Observable fields as the posted writes left them.
    bool isRecording = false;
    QString currentTranscript;
    bool isAuthorized = false;
    bool recognizing = false;
    // The session whose results are taken: recording or waiting for its final result; 0 for
    // none. Every session gets a new number, so a late result of an earlier one is known.
    quint64 session = 0;
    quint64 lastSession = 0;
    bool finishing = false;
    // The model is loaded at the first recording, not before: it is most of the memory.
    bool loadRequested = false;
    // A start waiting for the model; stopped or cancelled while it waits.
    bool starting = false;
    bool startAbandoned = false;
};

SpeechRecognizer::SpeechRecognizer(std::shared_ptr<SpeechEngine> engine, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    d->engine = std::move(engine);
    connect(d->engine.get(), &SpeechEngine::transcribed, this, &SpeechRecognizer::onTranscribed);
    connect(d->engine.get(), &SpeechEngine::failed, this, &SpeechRecognizer::onFailed);
}

SpeechRecognizer::~SpeechRecognizer()
{
    d->engine->disconnect(this);
    if (d->session != 0)
        d->engine->cancel(d->session);
}

bool SpeechRecognizer::isRecording() const
{
    return d->isRecording;
}

QString SpeechRecognizer::currentTranscript() const
{
    return d->currentTranscript;
}

bool SpeechRecognizer::isAuthorized() const
{
    return d->isAuthorized;
}

bool SpeechRecognizer::isRecognizing() const
{
    return d->session != 0 || d->recognizing;
}

QString SpeechRecognizer::language() const
{
    return d->engine->language();
}

void SpeechRecognizer::post(std::function<void()> block)
{
    QMetaObject::invokeMethod(this, std::move(block), Qt::QueuedConnection);
}

void SpeechRecognizer::writeRecording(bool recording)
{
    d->isRecording = recording;
    Q_EMIT isRecordingChanged(recording);
}

void SpeechRecognizer::writeTranscript(const QString &transcript)
{
    d->currentTranscript = transcript;
    Q_EMIT currentTranscriptChanged(transcript);
}

void SpeechRecognizer::writeRecognizing(bool recognizing)
{
    d->recognizing = recognizing;
    Q_EMIT isRecognizingChanged(recognizing);
}

void SpeechRecognizer::prepare()
{
    if (d->loadRequested)
        return;
    d->loadRequested = true;
    d->engine->load(QString::fromLatin1(requestedLocale));
}

void SpeechRecognizer::startRecording()
{
    using Case = SpeechRecognizerError::Case;
    if (d->starting) {
        // A start already waits for the model (a start, a cancel and this start again during
        // the first load): this one is served by the same load, and the waiting start opens
        // the recording once the model is there.
        d->startAbandoned = false;
        return;
    }
    prepare();
    d->starting = true;
    d->startAbandoned = false;
    const bool available = d->engine->isAvailable(); // may wait for the model, events running
    d->starting = false;
    if (d->startAbandoned)
        return; // stopped or cancelled while the model loaded: nothing to record
    if (!available)
        throw SpeechRecognizerError(Case::recognizerNotAvailable);
    // Recognition runs on this machine: nothing to ask permission for.
    d->isAuthorized = true;
    Q_EMIT isAuthorizedChanged(true);
    // The microphone has no permission either; whether it opens stands for it below.
    if (!d->engine->hasInputDevice())
        throw SpeechRecognizerError(Case::microphoneUnavailable);
    if (d->session != 0) {
        // The earlier session ends here, before the new one opens the microphone.
        d->engine->cancel(d->session);
        d->session = 0;
        post([this] {
            writeRecording(false);
            writeRecognizing(false);
        });
    }
    const quint64 session = ++d->lastSession;
    switch (d->engine->start(session)) {
    case SpeechEngine::StartError::none:
        break;
    case SpeechEngine::StartError::notAvailable:
        throw SpeechRecognizerError(Case::recognizerNotAvailable);
    case SpeechEngine::StartError::noInputDevice:
        throw SpeechRecognizerError(Case::microphoneUnavailable);
    case SpeechEngine::StartError::inputOpenFailed:
        throw SpeechRecognizerError(Case::microphoneNotAuthorized);
    case SpeechEngine::StartError::sessionFailed:
        throw SpeechRecognizerError(Case::requestCreationFailed);
    }
    d->session = session;
    d->finishing = false;
    post([this] {
        writeRecording(true);
        writeTranscript(QString());
        writeRecognizing(true);
    });
}

void SpeechRecognizer::stopRecording()
{
    if (d->starting)
        d->startAbandoned = true;
    if (d->session != 0 && !d->finishing) {
        d->finishing = true;
        d->engine->finish(d->session);
    }
    post([this] { writeRecording(false); });
}

void SpeechRecognizer::cancelRecording()
{
    if (d->starting)
        d->startAbandoned = true;
    if (d->session != 0) {
        d->engine->cancel(d->session);
        d->session = 0;
    }
    post([this] {
        writeRecording(false);
        writeTranscript(QString());
        writeRecognizing(false);
    });
}

void SpeechRecognizer::onTranscribed(quint64 session, const QString &text, bool isFinal)
{
    if (session == 0 || session != d->session)
        return;
    if (!isFinal) {
        post([this, text] { writeTranscript(text); });
        return;
    }
    d->session = 0;
    post([this, text] {
        writeTranscript(text);
        writeRecording(false);
        writeRecognizing(false);
    });
}

void SpeechRecognizer::onFailed(quint64 session, const QString &)
{
    // The transcript gathered so far stays.
    if (session == 0 || session != d->session)
        return;
    d->session = 0;
    post([this] {
        writeRecording(false);
        writeRecognizing(false);
    });
}

} // namespace tessaryn
