#include "platform/speech/PocketsphinxSpeechEngine.h"

#include "model/AppPaths.h"
#include "model/Log.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QFileInfo>

#include <pocketsphinx.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace tessaryn {

// The decoder's state. Touched only on the engine's thread, apart from the atomic.
struct PocketsphinxSpeechEngine::Decoder {
    static constexpr int partialEverySamples = AudioInput::sampleRate / 10;

    cmd_ln_t *config = nullptr;
    ps_decoder_t *decoder = nullptr;
    quint64 session = 0; // the session of the running utterance
    QString lastPartial;
    int samplesSincePartial = 0;
    // The newest session the main thread cancelled; audio of a session up to it is skipped.
    std::atomic<quint64> cancelledUpTo{0};
    // How long a model's trial may take.
    static constexpr std::chrono::milliseconds trialTimeout{60000};

    ~Decoder()
    {
        if (decoder)
            ps_free(decoder);
        if (config)
            cmd_ln_free_r(config);
    }

    // pocketsphinx ends the whole process (exit()) on some damaged model files instead of
    // failing: a child process tries the model first. False when the model did not load, or
    // when the engine went meanwhile.
    bool load(const SpeechModel &model, const std::atomic<bool> &stopping)
    {
        const QByteArray hmm = QFile::encodeName(model.acousticModel);
        const QByteArray lm = QFile::encodeName(model.languageModel);
        const QByteArray dict = QFile::encodeName(model.dictionary);
        const auto open = [&](cmd_ln_t **configOut) -> ps_decoder_t * {
            *configOut = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(),
                                     "-dict", dict.constData(), "-logfn", "/dev/null", nullptr);
            return *configOut ? ps_init(*configOut) : nullptr;
        };
        const pid_t child = fork();
        if (child == 0) {
            // The child has none of this process's threads: the exit handlers of the parent's
            // libraries would wait for them for ever. Registered last, this one runs first
            // when pocketsphinx calls exit() and ends the child at once.
            std::atexit([] { _exit(1); });
            cmd_ln_t *childConfig = nullptr;
            _exit(open(&childConfig) ? 0 : 1);
        }
        if (child > 0 && !trialPassed(child, stopping))
            return false;
        if (stopping.load())
            return false;
        decoder = open(&config);
        if (!decoder && config) {
            cmd_ln_free_r(config);
            config = nullptr;
        }
        return decoder != nullptr;
    }

    // Waits for the trial child within a bound; a child that takes longer, or whose engine
    // goes meanwhile, is killed.
    static bool trialPassed(pid_t child, const std::atomic<bool> &stopping)
    {
        const QDeadlineTimer deadline(trialTimeout);
        int status = 0;
        for (;;) {
            const pid_t done = waitpid(child, &status, WNOHANG);
            if (done == child)
                return WIFEXITED(status) && WEXITSTATUS(status) == 0;
            if (done < 0 && errno != EINTR)
                return false;
            if (stopping.load() || deadline.hasExpired()) {
                kill(child, SIGKILL);
                while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
                }
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    QString hypothesis()
    {
        int32 score = 0;
        const char *text = ps_get_hyp(decoder, &score);
        return text ? QString::fromUtf8(text).trimmed() : QString();
    }

    // False when the utterance could not begin.
    bool begin(quint64 newSession)
    {
        if (session != 0)
            ps_end_utt(decoder);
        session = 0;
        lastPartial.clear();
        samplesSincePartial = 0;
        if (ps_start_utt(decoder) < 0)
            return false;
        session = newSession;
        return true;
    }

    // A partial transcript when it changed.
    std::optional<QString> accept(quint64 of, const QByteArray &pcm)
    {
        if (of != session || of <= cancelledUpTo.load())
            return std::nullopt;
        const auto *samples = reinterpret_cast<const int16 *>(pcm.constData());
        const size_t count = size_t(pcm.size() / 2);
        if (ps_process_raw(decoder, samples, count, FALSE, FALSE) < 0)
            return std::nullopt;
        samplesSincePartial += int(count);
        if (samplesSincePartial < partialEverySamples)
            return std::nullopt;
        samplesSincePartial = 0;
        const QString text = hypothesis();
        if (text.isEmpty() || text == lastPartial)
            return std::nullopt;
        lastPartial = text;
        return text;
    }

    // The final transcript; without any hypothesis the last partial one.
    std::optional<QString> end(quint64 of)
    {
        if (of != session)
            return std::nullopt;
        if (of <= cancelledUpTo.load()) {
            drop(of);
            return std::nullopt;
        }
        session = 0;
        ps_end_utt(decoder);
        const QString text = hypothesis();
        return text.isEmpty() ? lastPartial : text;
    }

    void drop(quint64 of)
    {
        if (of != session)
            return;
        session = 0;
        ps_end_utt(decoder);
    }
};

PocketsphinxSpeechEngine::PocketsphinxSpeechEngine(std::unique_ptr<AudioInput> audio,
                                                   QStringList modelRoots, QObject *parent)
    : SpeechEngine(parent)
    , m_audio(std::move(audio))
    , m_roots(std::move(modelRoots))
    , m_decoder(std::make_shared<Decoder>())
{
    m_thread.setObjectName(QStringLiteral("Speech decoder"));
    m_threadContext = new QObject;
    m_threadContext->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_threadContext, &QObject::deleteLater);
    m_thread.start();
    connect(m_audio.get(), &AudioInput::samplesReady, this, &PocketsphinxSpeechEngine::onSamples);
    connect(m_audio.get(), &AudioInput::failed, this, &PocketsphinxSpeechEngine::onAudioFailed);
}

PocketsphinxSpeechEngine::~PocketsphinxSpeechEngine()
{
    // A model still on trial is given up: the process must be able to end at any time.
    m_stopping->store(true);
    m_audio->disconnect(this);
    m_audio->close();
    m_thread.quit();
    m_thread.wait();
}

QStringList PocketsphinxSpeechEngine::defaultModelRoots()
{
    return {QDir(AppPaths::dataFolder()).filePath(QStringLiteral("speech")),
            QStringLiteral("/usr/share/pocketsphinx/model")};
}

void PocketsphinxSpeechEngine::post(std::function<void(Decoder &)> work)
{
    QMetaObject::invokeMethod(
        m_threadContext, [decoder = m_decoder, work = std::move(work)] { work(*decoder); },
        Qt::QueuedConnection);
}

void PocketsphinxSpeechEngine::load(const QString &locale)
{
    if (m_loadRequested)
        return;
    m_loadRequested = true;
    const QList<SpeechModel> candidates = SpeechModel::candidates(locale, m_roots);
    auto loaded = std::make_shared<std::promise<std::optional<SpeechModel>>>();
    m_loaded = loaded->get_future().share();
    if (candidates.isEmpty()) {
        Log::line(QStringLiteral("Speech recognition is not available: no speech model for %1 or %2 is installed")
                      .arg(locale, QLatin1String(SpeechModel::fallbackLocale)));
        loaded->set_value(std::nullopt);
        return;
    }
    m_model = candidates.first();
    // Each model is tried in turn on the decoder thread; the first that loads serves, and the
    // announcement says which one only once it has loaded.
    post([candidates, locale, loaded, stopping = m_stopping](Decoder &decoder) {
        bool requestedFailed = false;
        for (qsizetype i = 0; i < candidates.size(); ++i) {
            const SpeechModel &model = candidates.at(i);
            if (decoder.load(model, *stopping)) {
                if (model.locale == locale)
                    Log::line(QStringLiteral("Speech recognition serves %1").arg(model.locale));
                else if (requestedFailed)
                    Log::line(QStringLiteral("Speech recognition serves %1: the speech model for %2 failed to load")
                                  .arg(model.locale, locale));
                else
                    Log::line(QStringLiteral("Speech recognition serves %1: no speech model for %2 is installed")
                                  .arg(model.locale, locale));
                loaded->set_value(model);
                return;
            }
            if (stopping->load())
                break;
            requestedFailed = requestedFailed || model.locale == locale;
            const QString folder = QFileInfo(model.languageModel).path();
            if (i + 1 < candidates.size())
                Log::line(QStringLiteral("Speech recognition does not use the speech model in %1: it failed to load")
                              .arg(folder));
            else
                Log::line(QStringLiteral("Speech recognition is not available: the speech model in %1 failed to load")
                              .arg(folder));
        }
        loaded->set_value(std::nullopt);
    });
}

QString PocketsphinxSpeechEngine::language() const
{
    const auto served = model();
    return served ? served->locale : QString();
}

std::optional<SpeechModel> PocketsphinxSpeechEngine::model() const
{
    if (m_loaded.valid() && m_loaded.wait_for(std::chrono::seconds(0)) == std::future_status::ready && m_loaded.get())
        return m_loaded.get();
    return m_model;
}

bool PocketsphinxSpeechEngine::isAvailable()
{
    if (!m_loaded.valid())
        return false;
    if (m_loaded.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        // The model loads on the decoder thread: wait for it within a bound, with the event
        // loop running so that the application stays responsive meanwhile.
        QElapsedTimer waited;
        waited.start();
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (m_loaded.wait_for(std::chrono::seconds(0)) == std::future_status::ready
                || std::chrono::milliseconds(waited.elapsed()) >= loadWait)
                loop.quit();
        });
        poll.start(20);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        if (m_loaded.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            Log::line(QStringLiteral("Speech recognition is not available yet: the speech model is still loading"));
            return false;
        }
    }
    return m_loaded.get().has_value();
}

bool PocketsphinxSpeechEngine::hasInputDevice()
{
    return m_audio->hasDevice();
}

SpeechEngine::StartError PocketsphinxSpeechEngine::start(quint64 session)
{
    if (!isAvailable())
        return StartError::notAvailable;
    if (m_live != 0)
        cancel(m_live);
    if (m_finishing != 0)
        cancel(m_finishing);
    switch (m_audio->open()) {
    case AudioInput::OpenResult::noDevice:
        return StartError::noInputDevice;
    case AudioInput::OpenResult::openFailed:
        return StartError::inputOpenFailed;
    case AudioInput::OpenResult::opened:
        break;
    }
    m_live = session;
    post([session, engine = this](Decoder &decoder) {
        if (decoder.begin(session))
            return;
        QMetaObject::invokeMethod(
            engine, [engine, session] { engine->onDecoderFailed(session, QStringLiteral("The utterance did not begin")); },
            Qt::QueuedConnection);
    });
    return StartError::none;
}

void PocketsphinxSpeechEngine::finish(quint64 session)
{
    if (session == 0 || session != m_live)
        return;
    m_audio->close(); // hands over what was still buffered
    m_live = 0;
    m_finishing = session;
    post([session, engine = this](Decoder &decoder) {
        const auto text = decoder.end(session);
        if (!text)
            return;
        QMetaObject::invokeMethod(
            engine, [engine, session, text = *text] { engine->onDecoded(session, text, true); },
            Qt::QueuedConnection);
    });
}

void PocketsphinxSpeechEngine::cancel(quint64 session)
{
    if (session == 0 || (session != m_live && session != m_finishing))
        return;
    const bool live = session == m_live;
    dropSession(session);
    if (live)
        m_audio->close(); // what it still hands over belongs to no session now
}

void PocketsphinxSpeechEngine::dropSession(quint64 session)
{
    if (session == m_live)
        m_live = 0;
    if (session == m_finishing)
        m_finishing = 0;
    quint64 previous = m_decoder->cancelledUpTo.load();
    while (previous < session && !m_decoder->cancelledUpTo.compare_exchange_weak(previous, session)) {
    }
    post([session](Decoder &decoder) { decoder.drop(session); });
}

void PocketsphinxSpeechEngine::onSamples(const QByteArray &pcm)
{
    const quint64 session = m_live;
    if (session == 0 || pcm.isEmpty())
        return;
    post([session, pcm, engine = this](Decoder &decoder) {
        const auto partial = decoder.accept(session, pcm);
        if (!partial)
            return;
        QMetaObject::invokeMethod(
            engine, [engine, session, text = *partial] { engine->onDecoded(session, text, false); },
            Qt::QueuedConnection);
    });
}

void PocketsphinxSpeechEngine::onAudioFailed(const QString &reason)
{
    const quint64 session = m_live;
    if (session == 0)
        return;
    dropSession(session);
    Q_EMIT failed(session, reason);
}

void PocketsphinxSpeechEngine::onDecoded(quint64 session, const QString &text, bool isFinal)
{
    // Results of a cancelled session, or of one that has ended, are not reported.
    if (session != m_live && session != m_finishing)
        return;
    if (isFinal && session == m_finishing)
        m_finishing = 0;
    Q_EMIT transcribed(session, text, isFinal);
}

void PocketsphinxSpeechEngine::onDecoderFailed(quint64 session, const QString &reason)
{
    if (session != m_live && session != m_finishing)
        return;
    cancel(session);
    Q_EMIT failed(session, reason);
}

} // namespace tessaryn
