#include "ai/AdaptivePromptLearner.h"

#include "model/GraphemeCount.h"
#include "ai/PollinationsService.h"
#include "model/AppPaths.h"
#include "model/HistoryManager.h"
#include "model/Log.h"
#include "model/StorageManager.h"
#include "model/StoredJson.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QPointer>
#include <QRegularExpression>

#include <QCoroTask>

namespace tessaryn {

namespace {

constexpr const char *logTag = "AdaptivePrompt";

QString collapseRuns(const QString &text)
{
    static const QRegularExpression whitespace(QStringLiteral("\\s+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    return QString(text).replace(whitespace, QStringLiteral(" "));
}

} // namespace

const QString AdaptivePromptLearner::stateFileName = QStringLiteral("adaptive_prompt_state.json");

QString AdaptivePromptLearner::learnerSystemPrompt()
{
    return QStringLiteral(
        "You are a prompt engineer. Given recent user inputs, write a concise system prompt that "
        "makes an assistant sound like the user.\n"
        "Rules:\n"
        "- Output plain text only. No markdown, bullets, numbering, JSON, or code blocks.\n"
        "- Write the prompt in the same language as the samples.\n"
        "- Be specific about tone, formality, length, punctuation, emojis, and recurring phrasing.\n"
        "- Avoid generic advice like \"be helpful\"; focus on how to sound.\n"
        "- Do not mention the samples or the analysis.\n"
        "- Keep it under 120 words.");
}

// --- State file ---------------------------------------------------------------------------

QByteArray AdaptivePromptLearner::State::encode() const
{
    QJsonObject object;
    object.insert(QStringLiteral("pendingInputs"), QJsonArray::fromStringList(pendingInputs));
    if (lastUpdatedAt)
        object.insert(QStringLiteral("lastUpdatedAt"), lastUpdatedAt->secondsSinceReference);
    return StoredJson::compact(object);
}

std::optional<AdaptivePromptLearner::State>
AdaptivePromptLearner::State::decode(const QByteArray &bytes, QString *error)
{
    QString parseError;
    const std::optional<QJsonValue> document = StoredJson::parse(bytes, &parseError);
    if (!document) {
        if (error)
            *error = parseError;
        return std::nullopt;
    }
    JsonReader reader = JsonReader::fromValue(*document, QStringLiteral("adaptive prompt state"));
    State state;
    state.pendingInputs = reader.stringList(QStringLiteral("pendingInputs"));
    state.lastUpdatedAt = reader.optDate(QStringLiteral("lastUpdatedAt"));
    if (!reader.ok()) {
        if (error)
            *error = reader.error();
        return std::nullopt;
    }
    return state;
}

// --- Pure rules -----------------------------------------------------------------------------

std::optional<QString> AdaptivePromptLearner::normalizeSample(const QString &text, int maxLength)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QString collapsed = collapseRuns(trimmed);
    const qsizetype length = graphemeCount(collapsed, qsizetype(maxLength) + 1);
    if (length < 2)
        return std::nullopt;
    if (length <= maxLength)
        return collapsed;
    return graphemeLeft(collapsed, maxLength) + QStringLiteral("...");
}

QString AdaptivePromptLearner::buildLearningPrompt(const QStringList &batch)
{
    QStringList lines{QStringLiteral("Recent user inputs:")};
    for (qsizetype i = 0; i < batch.size(); ++i)
        lines.append(QStringLiteral("Input %1: %2").arg(i + 1).arg(batch.at(i)));
    lines.append(QStringLiteral("Write the updated system prompt now."));
    return lines.join(u'\n');
}

std::optional<QString> AdaptivePromptLearner::cleanLearnedPrompt(const QString &reply)
{
    QString text = reply.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto isQuote = [](QChar c) { return c == u'"' || c == u'\''; };
    while (start < end && isQuote(text.at(start)))
        ++start;
    while (end > start && isQuote(text.at(end - 1)))
        --end;
    text = collapseRuns(text.mid(start, end - start));
    // A reply of nothing but quotes and blanks would wipe the learned voice: keep the old one.
    if (text.trimmed().isEmpty())
        return std::nullopt;
    return graphemeLeft(text, maxLearnedPromptLength);
}

// --- The learner ----------------------------------------------------------------------------

AdaptivePromptLearner::AdaptivePromptLearner(StorageManager &storageManager,
                                             PollinationsService &pollinationsService,
                                             HistoryManager &historyManager,
                                             int learningInterval, QObject *parent)
    : QObject(parent),
      m_storageManager(storageManager),
      m_pollinationsService(pollinationsService),
      m_historyManager(historyManager),
      m_learningInterval(learningInterval < 1 ? 1 : learningInterval)
{
    const QString folder = AppPaths::dataFolder();
    AppPaths::ensurePrivateFolder(folder); // a failure shows up when the state is saved
    m_statePath = QDir(folder).filePath(stateFileName);

    QFile file(m_statePath);
    if (file.exists()) {
        QString error;
        std::optional<State> loaded;
        if (file.open(QIODevice::ReadOnly))
            loaded = State::decode(file.readAll(), &error);
        else
            error = file.errorString();
        if (loaded)
            m_state = std::move(*loaded);
        else
            Log::tagged(logTag, QStringLiteral("Failed to load state: ") + error);
    }
    seedFromHistoryIfNeeded();
}

AdaptivePromptLearner::~AdaptivePromptLearner() = default;

void AdaptivePromptLearner::enqueue(std::function<void()> step)
{
    // Queued on this object: dropped by Qt when the learner is gone before it runs.
    QMetaObject::invokeMethod(this, std::move(step), Qt::QueuedConnection);
}

bool AdaptivePromptLearner::learningEnabled() const
{
    return m_storageManager.settings().enableLocalLearning;
}

void AdaptivePromptLearner::seedFromHistoryIfNeeded()
{
    if (!learningEnabled() || !m_state.pendingInputs.isEmpty())
        return;
    QStringList samples;
    const auto &entries = m_historyManager.entries();
    for (qsizetype i = 0; i < entries.size() && i < m_learningInterval; ++i) {
        if (std::optional<QString> sample = normalizeSample(entries.at(i).inputText))
            samples.append(*sample);
    }
    if (samples.isEmpty())
        return;
    m_state.pendingInputs = samples;
    saveState();
}

void AdaptivePromptLearner::recordInput(const QString &text)
{
    enqueue([this, text] {
        if (!learningEnabled())
            return;
        std::optional<QString> sample = normalizeSample(text);
        if (!sample)
            return;
        m_state.pendingInputs.append(*sample);
        saveState();
        startUpdateIfNeeded();
    });
}

void AdaptivePromptLearner::scheduleUpdateCheck()
{
    enqueue([this] { startUpdateIfNeeded(); });
}

void AdaptivePromptLearner::startUpdateIfNeeded()
{
    if (!learningEnabled() || m_isUpdating || m_state.pendingInputs.size() < m_learningInterval)
        return;
    m_isUpdating = true;
    const QStringList batch = m_state.pendingInputs.mid(0, m_learningInterval);
    // The run starts from the main loop, like a detached task, not inside this step.
    QMetaObject::invokeMethod(
        this, [this, batch] { runLearningUpdate(batch); }, Qt::QueuedConnection);
}

namespace {

// The run's request. Detached: the coroutine frame lives until the request ends and touches
// the learner only through the guard.
QCoro::Task<> learningRequest(QPointer<AdaptivePromptLearner> learner,
                              PollinationsService *gateway, QString prompt,
                              std::function<void(std::optional<QString> reply, QString error)> done)
{
    std::optional<QString> reply;
    QString error;
    try {
        reply = co_await gateway->generateText(AdaptivePromptLearner::learnerSystemPrompt(), prompt,
                                               std::nullopt, 400, 0.2f, CancellationToken());
    } catch (const PollinationsError &e) {
        error = e.debugText();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    if (learner)
        done(reply, error);
}

} // namespace

void AdaptivePromptLearner::runLearningUpdate(QStringList batch)
{
    if (!learningEnabled()) {
        enqueue([this] { finishWithoutUpdate(); });
        return;
    }
    QPointer<AdaptivePromptLearner> self(this);
    learningRequest(self, &m_pollinationsService, buildLearningPrompt(batch),
                    [self](std::optional<QString> reply, QString error) {
                        if (!reply) {
                            Log::tagged(logTag,
                                        QStringLiteral("Failed to update system prompt: ") + error);
                            self->enqueue([s = self.data()] { s->finishWithoutUpdate(); });
                            return;
                        }
                        std::optional<QString> learned = cleanLearnedPrompt(*reply);
                        if (!learned) {
                            self->enqueue([s = self.data()] { s->finishWithoutUpdate(); });
                            return;
                        }
                        self->enqueue([s = self.data(), prompt = *learned] {
                            s->applyLearnedPrompt(prompt);
                        });
                    });
}

void AdaptivePromptLearner::applyLearnedPrompt(const QString &prompt)
{
    enqueue([this, prompt] {
        m_storageManager.update([&prompt](AppSettings &settings) {
            settings.adaptiveSystemPrompt = prompt;
            settings.adaptiveSystemPromptUpdatedAt = StoredDate::now();
        });
        m_storageManager.saveSettings();
    });
    const qsizetype done = std::min<qsizetype>(m_state.pendingInputs.size(), m_learningInterval);
    m_state.pendingInputs.remove(0, done);
    m_state.lastUpdatedAt = StoredDate::now();
    m_isUpdating = false;
    saveState();
    startUpdateIfNeeded();
}

void AdaptivePromptLearner::finishWithoutUpdate()
{
    m_isUpdating = false;
    saveState();
}

void AdaptivePromptLearner::saveState()
{
    QString error;
    if (!AppPaths::writeFileAtomically(m_statePath, m_state.encode(), &error))
        Log::tagged(logTag, QStringLiteral("Failed to save state: ") + error);
}

} // namespace tessaryn
