#pragma once

#include <QObject>
#include <QString>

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

// Live speech to text for voice input and dictation. Main thread; every change of the three
// observable fields is posted to the main thread. One object serves any number of recordings.
class SpeechRecognizer : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(QString currentTranscript READ currentTranscript NOTIFY currentTranscriptChanged)
    Q_PROPERTY(bool isAuthorized READ isAuthorized NOTIFY isAuthorizedChanged)
public:
    explicit SpeechRecognizer(std::shared_ptr<SpeechEngine> engine, QObject *parent = nullptr);
    ~SpeechRecognizer() override;

    bool isRecording() const;
    QString currentTranscript() const;
    bool isAuthorized() const;

    // Throws SpeechRecognizerError (or the audio start error as std::runtime_error).
    void startRecording();
    // Ends the audio; the final result still arrives through currentTranscriptChanged.
    void stopRecording();
    // Abandons the recording and clears the transcript.
    void cancelRecording();

signals:
    void isRecordingChanged(bool recording);
    void currentTranscriptChanged(const QString &transcript);
    void isAuthorizedChanged(bool authorized);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace tessaryn
