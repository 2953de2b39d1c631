#pragma once

#include "dashboard/DashboardContext.h"
#include "dashboard/RowListModel.h"
#include "model/HistoryEntry.h"

#include <QObject>
#include <QQmlEngine>
#include <QStringList>

#include <optional>

namespace tessaryn {

// The history of one source application, newest first as the history keeps it.
struct AppHistoryGroup {
    QString id;
    QString displayName;
    std::optional<QString> appBundleID;
    QList<HistoryEntry> entries;
    bool operator==(const AppHistoryGroup &) const = default;
};

// The History tab (always Chinese): the history grouped by application, searched and filtered
// by intent, one group shown as a conversation, and clearing. It keeps no copy of the history:
// every change of the history, the search or the filter rebuilds the lists.
class HistoryPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the dashboard when the History tab is shown")
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(QString filterIntent READ filterIntent WRITE setFilterIntent NOTIFY filterIntentChanged)
    Q_PROPERTY(QString selectedAppID READ selectedAppID WRITE selectGroup NOTIFY selectionChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedName READ selectedName NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedBundleID READ selectedBundleID NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedCount READ selectedCount NOTIFY selectionChanged)
    Q_PROPERTY(QStringList filterLabels READ filterLabels CONSTANT)
    Q_PROPERTY(QStringList filterValues READ filterValues CONSTANT)
    Q_PROPERTY(tessaryn::RowListModel *groups READ groups CONSTANT)
    Q_PROPERTY(tessaryn::RowListModel *turns READ turns CONSTANT)
public:
    HistoryPageModel(const DashboardContext &context, QObject *parent = nullptr);

    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    QString filterIntent() const { return m_filterIntent; }
    void setFilterIntent(const QString &intent);
    QString selectedAppID() const { return m_selectedAppID.value_or(QString()); }
    bool hasSelection() const;
    // Selects a group by its id; an empty id deselects.
    Q_INVOKABLE void selectGroup(const QString &id);
    QString selectedName() const;
    QString selectedBundleID() const;
    QString selectedCount() const;
    QStringList filterLabels() const;
    QStringList filterValues() const;
    RowListModel *groups() const { return m_groups; }
    RowListModel *turns() const { return m_turns; }

    // Empties the history (no question asked) and the selection.
    Q_INVOKABLE void clearHistory();
    // Replaces the clipboard's content with the text.
    Q_INVOKABLE void copyToPasteboard(const QString &text);

    // The rules, as functions of the history and the page's state.
    static bool entryMatchesSearch(const HistoryEntry &entry, const QString &searchText);
    static QList<HistoryEntry> filteredEntries(const QList<HistoryEntry> &entries, const QString &searchText,
                                               const QString &filterIntent);
    static QString groupKey(const HistoryEntry &entry);
    static QList<AppHistoryGroup> sortedGroups(const QList<HistoryEntry> &entries, const QString &searchText,
                                               const QString &filterIntent);
    static std::optional<HistoryEntry> latestEntry(const AppHistoryGroup &group);
    static QString preview(const QString &inputText);
    static QString countText(qsizetype count);
    static QString intentLabel(const QString &intent);
    static QString timeText(const QDateTime &time);
    // The image file of an image answer, when it holds a readable image.
    static std::optional<QString> outputImageFile(const HistoryEntry &entry, const QString &storageDirectory);
    static QString assistantDisplayText(const HistoryEntry &entry, const QString &storageDirectory);

Q_SIGNALS:
    void searchTextChanged();
    void filterIntentChanged();
    void selectionChanged();

private:
    QList<AppHistoryGroup> currentGroups() const;
    void rebuild();
    void ensureValidSelection(const QList<AppHistoryGroup> &groups);
    void rebuildTurns(const QList<AppHistoryGroup> &groups);
    const QList<HistoryEntry> &entries() const;

    DashboardContext m_context;
    QString m_searchText;
    QString m_filterIntent;
    std::optional<QString> m_selectedAppID;
    QStringList m_groupIds;
    RowListModel *m_groups;
    RowListModel *m_turns;
};

} // namespace tessaryn
