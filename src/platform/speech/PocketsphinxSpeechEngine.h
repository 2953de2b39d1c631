#pragma once

#include "platform/AudioInput.h"
#include "platform/SpeechEngine.h"
#include "platform/speech/SpeechModel.h"

#include <chrono>
#include <QStringList>
#include <QThread>

#include <atomic>

#include <future>
#include <memory>
#include <optional>

namespace tessaryn {

// Offline recognition with pocketsphinx. The model loads and every utterance is decoded on a
// thread of the engine's own; the microphone's samples are handed over to it as they arrive
// and its transcripts come back to the main thread. One utterance a session, from start to
// finish; partial transcripts at most every 100 ms of audio.
class PocketsphinxSpeechEngine : public SpeechEngine {
    Q_OBJECT
public:
    explicit PocketsphinxSpeechEngine(std::unique_ptr<AudioInput> audio,
                                      QStringList modelRoots = defaultModelRoots(),
                                      QObject *parent = nullptr);
    ~PocketsphinxSpeechEngine() override;

    // "$XDG_DATA_HOME/Tessaryn/speech", then pocketsphinx's own model folder.
    static QStringList defaultModelRoots();

    void load(const QString &locale) override;
    QString language() const override;
    bool isAvailable() override;
    bool hasInputDevice() override;
    StartError start(quint64 session) override;
    void finish(quint64 session) override;
    void cancel(quint64 session) override;

    // The model that loaded; until then (or when none did) the first one load found.
    std::optional<SpeechModel> model() const;

private:
    struct Decoder;

    void onSamples(const QByteArray &pcm);
    void onAudioFailed(const QString &reason);
    void onDecoded(quint64 session, const QString &text, bool isFinal);
    void onDecoderFailed(quint64 session, const QString &reason);
    void post(std::function<void(Decoder &)> work);
    void dropSession(quint64 session);

    std::unique_ptr<AudioInput> m_audio;
    QStringList m_roots;
    std::optional<SpeechModel> m_model;
    // How long isAvailable waits for a model still loading.
    static constexpr std::chrono::milliseconds loadWait{15000};
    bool m_loadRequested = false;
    std::shared_future<std::optional<SpeechModel>> m_loaded;
    std::shared_ptr<std::atomic<bool>> m_stopping = std::make_shared<std::atomic<bool>>(false);
    QThread m_thread;
    QObject *m_threadContext = nullptr; // lives in m_thread; the decoder's work runs there
    std::shared_ptr<Decoder> m_decoder;
    quint64 m_live = 0;      // the session whose microphone is open
    quint64 m_finishing = 0; // the session whose final result is awaited
};

} // namespace tessaryn
