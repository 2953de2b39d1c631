#include "dashboard/HistoryPageModel.h"

#include "model/GraphemeCount.h"
#include "model/HistoryManager.h"
#include "model/IntentType.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImageReader>
#include <QLocale>
#include <QUrl>

#include <algorithm>

namespace tessaryn {

namespace {

bool present(const std::optional<QString> &text) { return text && !text->isEmpty(); }

bool containsText(const QString &haystack, const QString &needle)
{
    return haystack.contains(needle, Qt::CaseInsensitive);
}

const QString imageNotice = QStringLiteral("图片已复制到剪贴板");

} // namespace

HistoryPageModel::HistoryPageModel(const DashboardContext &context, QObject *parent)
    : QObject(parent), m_context(context),
      m_groups(new RowListModel({"groupId", "displayName", "bundleID", "time", "preview", "count"}, this)),
      m_turns(new RowListModel({"entryId", "intentLabel", "time", "windowTitle", "inputText", "assistantText",
                                "imageUrl", "editedText", "reverted", "edited", "retryText"},
                               this))
{
    if (m_context.historyManager)
        connect(m_context.historyManager, &HistoryManager::entriesChanged, this, &HistoryPageModel::rebuild);
    rebuild();
}

const QList<HistoryEntry> &HistoryPageModel::entries() const
{
    static const QList<HistoryEntry> none;
    return m_context.historyManager ? m_context.historyManager->entries() : none;
}

bool HistoryPageModel::entryMatchesSearch(const HistoryEntry &e, const QString &search)
{
    if (containsText(e.inputText, search) || containsText(e.outputText, search))
        return true;
    for (const auto *field : {&e.sceneName, &e.appName, &e.windowTitle}) {
        if (present(*field) && containsText(**field, search))
            return true;
    }
    return false;
}

QList<HistoryEntry> HistoryPageModel::filteredEntries(const QList<HistoryEntry> &entries, const QString &search,
                                                      const QString &filter)
{
    QList<HistoryEntry> kept;
    for (const HistoryEntry &e : entries) {
        if (!search.isEmpty() && !entryMatchesSearch(e, search))
            continue;
        if (!filter.isEmpty() && !(e.intent && *e.intent == filter))
            continue;
        kept.append(e);
    }
    return kept;
}

QString HistoryPageModel::groupKey(const HistoryEntry &e)
{
    if (present(e.appBundleID))
        return QStringLiteral("bundle:") + *e.appBundleID;
    if (present(e.appName))
        return QStringLiteral("name:") + *e.appName;
    return QStringLiteral("unknown");
}

std::optional<HistoryEntry> HistoryPageModel::latestEntry(const AppHistoryGroup &group)
{
    std::optional<HistoryEntry> latest;
    for (const HistoryEntry &e : group.entries) {
        if (!latest || e.timestamp.secondsSinceReference > latest->timestamp.secondsSinceReference)
            latest = e;
    }
    return latest;
}

QList<AppHistoryGroup> HistoryPageModel::sortedGroups(const QList<HistoryEntry> &entries, const QString &search,
                                                      const QString &filter)
{
    QList<AppHistoryGroup> groups;
    QHash<QString, qsizetype> index;
    for (const HistoryEntry &e : filteredEntries(entries, search, filter)) {
        const QString key = groupKey(e);
        auto it = index.constFind(key);
        if (it == index.constEnd()) {
            AppHistoryGroup group;
            group.id = key;
            group.displayName = present(e.appName) ? *e.appName
                                : present(e.appBundleID) ? *e.appBundleID
                                                         : QStringLiteral("未知应用");
            if (present(e.appBundleID))
                group.appBundleID = e.appBundleID;
            index.insert(key, groups.size());
            groups.append(group);
            it = index.constFind(key);
        }
        groups[*it].entries.append(e);
    }
    auto latestTime = [](const AppHistoryGroup &g) {
        const auto latest = latestEntry(g);
        return latest ? latest->timestamp.secondsSinceReference : -std::numeric_limits<double>::infinity();
    };
    std::stable_sort(groups.begin(), groups.end(),
                     [&](const AppHistoryGroup &a, const AppHistoryGroup &b) { return latestTime(a) > latestTime(b); });
    return groups;
}

QString HistoryPageModel::preview(const QString &input)
{
    if (graphemeCount(input, 51) > 50)
        return graphemeLeft(input, 50) + QStringLiteral("...");
    return input;
}

QString HistoryPageModel::countText(qsizetype count)
{
    return QString::number(count) + QStringLiteral(" 条记录");
}

QString HistoryPageModel::intentLabel(const QString &intent)
{
    if (const auto type = intentTypeFromRawValue(intent))
        return displayName(*type);
    return intent;
}

QString HistoryPageModel::timeText(const QDateTime &time)
{
    return QLocale::system().toString(time.toLocalTime(), QLocale::ShortFormat);
}

std::optional<QString> HistoryPageModel::outputImageFile(const HistoryEntry &e, const QString &storageDirectory)
{
    if (!present(e.outputImagePath))
        return std::nullopt;
    const QString &path = *e.outputImagePath;
    const QString file = path.startsWith(QLatin1Char('/')) ? path : QDir(storageDirectory).filePath(path);
    QImageReader reader(file);
    if (!reader.canRead())
        return std::nullopt;
    return file;
}

QString HistoryPageModel::assistantDisplayText(const HistoryEntry &e, const QString &storageDirectory)
{
    if (e.outputText.trimmed() == imageNotice && outputImageFile(e, storageDirectory))
        return {};
    return e.outputText;
}

QList<AppHistoryGroup> HistoryPageModel::currentGroups() const
{
    return sortedGroups(entries(), m_searchText, m_filterIntent);
}

void HistoryPageModel::rebuild()
{
    const QList<AppHistoryGroup> groups = currentGroups();
    QStringList ids;
    QList<RowListModel::Row> rows;
    for (const AppHistoryGroup &g : groups) {
        ids.append(g.id);
        const auto latest = latestEntry(g);
        rows.append({g.id, g.displayName, g.appBundleID.value_or(QString()),
                     latest ? timeText(latest->timestamp.toDateTime()) : QString(),
                     latest ? preview(latest->inputText) : QString(), countText(g.entries.size())});
    }
    m_groups->setRows(rows);
    if (ids != m_groupIds) {
        m_groupIds = ids;
        ensureValidSelection(groups);
    }
    rebuildTurns(groups);
    Q_EMIT selectionChanged();
}

void HistoryPageModel::ensureValidSelection(const QList<AppHistoryGroup> &groups)
{
    if (groups.isEmpty()) {
        m_selectedAppID.reset();
        return;
    }
    if (m_selectedAppID) {
        for (const AppHistoryGroup &g : groups) {
            if (g.id == *m_selectedAppID)
                return;
        }
    }
    m_selectedAppID = groups.first().id;
}

void HistoryPageModel::rebuildTurns(const QList<AppHistoryGroup> &groups)
{
    QList<RowListModel::Row> rows;
    const QString storageDirectory = m_context.historyManager ? m_context.historyManager->storageDirectory() : QString();
    for (const AppHistoryGroup &g : groups) {
        if (!m_selectedAppID || g.id != *m_selectedAppID)
            continue;
        QList<HistoryEntry> ordered = g.entries;
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const HistoryEntry &a, const HistoryEntry &b) { return a.timestamp.secondsSinceReference < b.timestamp.secondsSinceReference; });
        for (const HistoryEntry &e : ordered) {
            const auto image = outputImageFile(e, storageDirectory);
            rows.append({e.id.toString(QUuid::WithoutBraces), present(e.intent) ? intentLabel(*e.intent) : QString(),
                         timeText(e.timestamp.toDateTime()), present(e.windowTitle) ? *e.windowTitle : QString(), e.inputText,
                         assistantDisplayText(e, storageDirectory),
                         image ? QUrl::fromLocalFile(*image).toString() : QString(),
                         present(e.editedText) ? *e.editedText : QString(), e.wasReverted, e.wasEdited,
                         e.retryCount >= 1 ? QStringLiteral("重试 ") + QString::number(e.retryCount) + QStringLiteral(" 次")
                                           : QString()});
        }
    }
    m_turns->setRows(rows);
}

void HistoryPageModel::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    Q_EMIT searchTextChanged();
    rebuild();
}

void HistoryPageModel::setFilterIntent(const QString &intent)
{
    if (intent == m_filterIntent)
        return;
    m_filterIntent = intent;
    Q_EMIT filterIntentChanged();
    rebuild();
}

bool HistoryPageModel::hasSelection() const
{
    return m_selectedAppID && m_groupIds.contains(*m_selectedAppID);
}

void HistoryPageModel::selectGroup(const QString &id)
{
    std::optional<QString> next;
    if (!id.isEmpty())
        next = id;
    if (next == m_selectedAppID)
        return;
    m_selectedAppID = next;
    rebuildTurns(currentGroups());
    Q_EMIT selectionChanged();
}

QString HistoryPageModel::selectedName() const
{
    for (const AppHistoryGroup &g : currentGroups()) {
        if (m_selectedAppID && g.id == *m_selectedAppID)
            return g.displayName;
    }
    return {};
}

QString HistoryPageModel::selectedBundleID() const
{
    for (const AppHistoryGroup &g : currentGroups()) {
        if (m_selectedAppID && g.id == *m_selectedAppID)
            return g.appBundleID.value_or(QString());
    }
    return {};
}

QString HistoryPageModel::selectedCount() const
{
    for (const AppHistoryGroup &g : currentGroups()) {
        if (m_selectedAppID && g.id == *m_selectedAppID)
            return countText(g.entries.size());
    }
    return {};
}

QStringList HistoryPageModel::filterLabels() const
{
    QStringList labels{QStringLiteral("全部")};
    for (IntentType type : allIntentTypes())
        labels.append(displayName(type));
    return labels;
}

QStringList HistoryPageModel::filterValues() const
{
    QStringList values{QString()};
    for (IntentType type : allIntentTypes())
        values.append(rawValue(type));
    return values;
}

void HistoryPageModel::clearHistory()
{
    if (m_context.historyManager)
        m_context.historyManager->clearHistory();
    m_selectedAppID.reset();
    rebuild();
}

void HistoryPageModel::copyToPasteboard(const QString &text)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(text);
    }
}

} // namespace tessaryn
