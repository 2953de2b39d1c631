#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

namespace tessaryn {

class SpeechEngine; // platform/SpeechEngine.h: the recognizer backend (pocketsphinx on Linux)

// A failure of startRecording, with the text the state machine shows.
class SpeechRecognizerError : public std::runtime_error {
public:
    enum class Case {
        recognizerNotAvailable,
        speechNotAuthorized,
        microphoneNotAuthorized,
        microphoneUnavailable,
        requestCreationFailed,
    };
    explicit SpeechRecognizerError(Case c)
        : std::runtime_error(describe(c).toStdString()), m_case(c) {}
    Case errorCase() const { return m_case; }
    QString description() const { return describe(m_case); }
    static QString describe(Case c);

private:
    Case m_case;
};

// Live speech to text for voice input and dictation. Main thread. Every write of isRecording,
// currentTranscript and isRecognizing is posted to the main thread and signalled when it
// runs, in the order of the posts; isAuthorized is set by startRecording itself. One object
// serves any number of recordings; each recording is a session of its own, and results of an
// earlier session are ignored.
class SpeechRecognizer : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(QString currentTranscript READ currentTranscript NOTIFY currentTranscriptChanged)
    Q_PROPERTY(bool isAuthorized READ isAuthorized NOTIFY isAuthorizedChanged)
    Q_PROPERTY(bool isRecognizing READ isRecognizing NOTIFY isRecognizingChanged)
    Q_PROPERTY(QString language READ language CONSTANT)
public:
    // The locale asked of the engine; language() says which one it serves.
    static constexpr const char *requestedLocale = "zh-CN";

    explicit SpeechRecognizer(std::shared_ptr<SpeechEngine> engine, QObject *parent = nullptr);
    ~SpeechRecognizer() override;

    bool isRecording() const;
    QString currentTranscript() const;
    bool isAuthorized() const;
    // True from a successful start until the recording's final result, its error or its
    // cancel has come in (after stopRecording it is still true while the final result is on
    // its way). isRecognizingChanged(false) is emitted after the final transcript was written,
    // so a road that stopped the recording waits for it, within a bound, and then reads
    // currentTranscript.
    bool isRecognizing() const;
    // The locale the engine's model serves ("en-US" when no model for requestedLocale is
    // installed); empty without a model, and until the first recording has chosen it.
    QString language() const;
    // Picks and loads the model in the background (once); startRecording calls it, and its
    // first call waits for the load within a bound while the event loop runs.
    void prepare();

    // Throws SpeechRecognizerError: no model, no input device, a device that does not open
    // (microphoneNotAuthorized), a session the engine could not begin. A start made while
    // another one waits for the model returns at once and is served by the waiting one: the
    // recording opens (or its error is thrown to that first start) when the load is done.
    void startRecording();
    // Ends the audio; the final result still arrives through currentTranscriptChanged.
    void stopRecording();
    // Abandons the recording and clears the transcript.
    void cancelRecording();

Q_SIGNALS:
    void isRecordingChanged(bool recording);
    void currentTranscriptChanged(const QString &transcript);
    void isAuthorizedChanged(bool authorized);
    void isRecognizingChanged(bool recognizing);

private:
    void post(std::function<void()> block);
    void writeRecording(bool recording);
    void writeTranscript(const QString &transcript);
    void writeRecognizing(bool recognizing);
    void onTranscribed(quint64 session, const QString &text, bool isFinal);
    void onFailed(quint64 session, const QString &reason);

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace tessaryn
