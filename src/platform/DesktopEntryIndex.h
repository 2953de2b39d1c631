#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace tessaryn {

// The installed desktop entries (applications/*.desktop under the XDG data folders), read once
// on first use: how a window's class is turned into an application id and a display name.
class DesktopEntryIndex {
public:
    struct Entry {
        QString id;              // file name without ".desktop", sub-folders joined with '-'
        QString name;            // Name of the [Desktop Entry] group
        QString startupWMClass;  // StartupWMClass, may be empty
    };

    // The folders that hold "applications"; by default $XDG_DATA_HOME then $XDG_DATA_DIRS.
    explicit DesktopEntryIndex(QStringList dataFolders = defaultDataFolders());

    static QStringList defaultDataFolders();

    std::optional<Entry> entryForId(const QString &id);
    // The entry whose StartupWMClass, else whose id, equals the window's class or instance
    // (case-insensitive).
    std::optional<Entry> entryForWindowClass(const QString &windowClass,
                                             const QString &windowInstance);

    // The application id and name of a window: its GTK application id when an entry has it,
    // else the entry matching the window class, else the GTK id, else the class in lower case;
    // the name from the entry, else the class.
    struct Identity {
        std::optional<QString> id;
        std::optional<QString> name;
    };
    Identity identify(const QString &gtkApplicationId, const QString &windowClass,
                      const QString &windowInstance);

private:
    void load();
    static std::optional<Entry> readEntry(const QString &path, const QString &id);

    QStringList m_folders;
    bool m_loaded = false;
    QList<Entry> m_entries;           // first occurrence of every id wins, in folder order
    QHash<QString, qsizetype> m_byId; // id -> index
};

} // namespace tessaryn
