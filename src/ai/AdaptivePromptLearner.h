#pragma once

#include "model/StoredJson.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tessaryn {

class StorageManager;
class PollinationsService;
class HistoryManager;

// Learns a short system prompt in the user's own voice from the user's recent requests. Each
// answered request becomes a normalised sample; once `learningInterval` samples are pending
// they go in one batch to a text model, and the cleaned answer is stored in the settings as
// `adaptiveSystemPrompt`. The pending samples and the time of the last successful run are kept
// in "adaptive_prompt_state.json" in the data folder. Nothing happens while local learning is
// switched off; failures are only logged.
//
// Threading: everything lives on the main thread, where the settings record also lives. The
// learner's serial queue is a strand of steps queued on this object (Qt::QueuedConnection):
// recordInput() and scheduleUpdateCheck() only queue a step and return, steps run one after
// another in the order queued, and a step queued before the learner is destroyed is dropped.
// The model request of a run is a coroutine on the main thread that hands its result back to
// the strand as a further queued step.
class AdaptivePromptLearner : public QObject {
    Q_OBJECT
public:
    struct State {
        QStringList pendingInputs;
        std::optional<StoredDate> lastUpdatedAt;

        static State empty() { return {}; }
        QByteArray encode() const;
        // Nothing, with *error set, when the bytes are not a state document.
        static std::optional<State> decode(const QByteArray &bytes, QString *error = nullptr);
        bool operator==(const State &) const = default;
    };

    static constexpr int defaultLearningInterval = 40;
    static constexpr int maxSampleLength = 280;
    static constexpr int maxLearnedPromptLength = 600;
    static const QString stateFileName; // "adaptive_prompt_state.json"
    static QString learnerSystemPrompt();

    AdaptivePromptLearner(StorageManager &storageManager, PollinationsService &pollinationsService,
                          HistoryManager &historyManager,
                          int learningInterval = defaultLearningInterval,
                          QObject *parent = nullptr);
    ~AdaptivePromptLearner() override;

    // Queues the text as a sample; returns at once.
    void recordInput(const QString &text);
    // Queues a check whether a learning run is due; returns at once.
    void scheduleUpdateCheck();

    int learningInterval() const { return m_learningInterval; }
    QString stateFilePath() const { return m_statePath; }
    const State &state() const { return m_state; }
    bool isUpdating() const { return m_isUpdating; }

    // Pure rules, public for tests.
    static std::optional<QString> normalizeSample(const QString &text,
                                                  int maxLength = maxSampleLength);
    static QString buildLearningPrompt(const QStringList &batch);
    // The learned prompt of a model reply. Nothing when the reply is blank, also once the
    // quotes around it are gone, so a reply of nothing never replaces a learned prompt.
    static std::optional<QString> cleanLearnedPrompt(const QString &reply);

private:
    void enqueue(std::function<void()> step);
    bool learningEnabled() const;
    void seedFromHistoryIfNeeded();
    void startUpdateIfNeeded();
    void runLearningUpdate(QStringList batch);
    void applyLearnedPrompt(const QString &prompt);
    void finishWithoutUpdate();
    void saveState();

    StorageManager &m_storageManager;
    PollinationsService &m_pollinationsService;
    HistoryManager &m_historyManager;
    int m_learningInterval;
    QString m_statePath;
    State m_state;
    bool m_isUpdating = false;
};

} // namespace tessaryn
