#pragma once

#include <QObject>
#include <QString>

namespace tessaryn {

// A speech-to-text backend listening to the microphone. One session at a time: a session
// opens the audio at its start and closes it at its finish, cancel or failure; every result
// names its session. Main thread; results are reported on the main thread.
class SpeechEngine : public QObject {
    Q_OBJECT
public:
    enum class StartError {
        none,
        notAvailable,    // no model
        noInputDevice,   // no microphone
        inputOpenFailed, // the microphone did not open
        sessionFailed,   // the recogniser could not begin an utterance
    };

    using QObject::QObject;

    // Picks the model for the locale, or the one it falls back to, and loads it in the
    // background. Called once, before anything else.
    virtual void load(const QString &locale) = 0;
    // The locale the loaded model serves ("en-US"); empty when there is none.
    virtual QString language() const = 0;
    // Whether the model loaded; waits for a load still under way.
    virtual bool isAvailable() = 0;
    virtual bool hasInputDevice() = 0;

    // Opens the microphone and begins recognising. An earlier session is cancelled first.
    virtual StartError start(quint64 session) = 0;
    // Closes the microphone; the session's final result follows through transcribed.
    virtual void finish(quint64 session) = 0;
    // Closes the microphone and drops the session: nothing more is reported for it.
    virtual void cancel(quint64 session) = 0;

Q_SIGNALS:
    // The best transcript of the session so far; isFinal ends the session.
    void transcribed(quint64 session, const QString &text, bool isFinal);
    // The session ended without a final result; its audio is closed.
    void failed(quint64 session, const QString &reason);
};

} // namespace tessaryn
