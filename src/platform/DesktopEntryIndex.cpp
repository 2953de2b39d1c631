#include "platform/DesktopEntryIndex.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTextStream>

namespace tessaryn {

DesktopEntryIndex::DesktopEntryIndex(QStringList dataFolders)
    : m_folders(std::move(dataFolders))
{
}

QStringList DesktopEntryIndex::defaultDataFolders()
{
    QStringList folders;
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty())
        home = QDir::homePath() + QStringLiteral("/.local/share");
    folders << home;
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString &dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders << dir;
    return folders;
}

std::optional<DesktopEntryIndex::Entry> DesktopEntryIndex::readEntry(const QString &path,
                                                                     const QString &id)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    Entry entry{id, {}, {}};
    bool inMainGroup = false;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            if (inMainGroup)
                break;
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("Name"))
            entry.name = value;
        else if (key == QLatin1String("StartupWMClass"))
            entry.startupWMClass = value;
    }
    return entry;
}

void DesktopEntryIndex::load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    for (const QString &folder : m_folders) {
        const QString base = folder + QStringLiteral("/applications");
        QDirIterator it(base, {QStringLiteral("*.desktop")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QString id = QDir(base).relativeFilePath(path);
            id.chop(int(sizeof(".desktop") - 1));
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            if (m_byId.contains(id))
                continue;
            if (auto entry = readEntry(path, id)) {
                m_byId.insert(id, m_entries.size());
                m_entries.append(*entry);
            }
        }
    }
}

std::optional<DesktopEntryIndex::Entry> DesktopEntryIndex::entryForId(const QString &id)
{
    load();
    const auto it = m_byId.constFind(id);
    if (it == m_byId.constEnd())
        return std::nullopt;
    return m_entries.at(*it);
}

std::optional<DesktopEntryIndex::Entry>
DesktopEntryIndex::entryForWindowClass(const QString &windowClass, const QString &windowInstance)
{
    load();
    const auto matches = [&](const QString &candidate) {
        return !candidate.isEmpty()
               && ((!windowClass.isEmpty()
                    && candidate.compare(windowClass, Qt::CaseInsensitive) == 0)
                   || (!windowInstance.isEmpty()
                       && candidate.compare(windowInstance, Qt::CaseInsensitive) == 0));
    };
    for (const Entry &entry : std::as_const(m_entries))
        if (matches(entry.startupWMClass))
            return entry;
    for (const Entry &entry : std::as_const(m_entries))
        if (matches(entry.id))
            return entry;
    return std::nullopt;
}

DesktopEntryIndex::Identity DesktopEntryIndex::identify(const QString &gtkApplicationId,
                                                        const QString &windowClass,
                                                        const QString &windowInstance)
{
    Identity identity;
    std::optional<Entry> entry;
    // A GTK id counts first only when an entry has it: some applications set one that no
    // entry carries (LibreOffice: "org.libreoffice") and match by their window class.
    if (!gtkApplicationId.isEmpty() && (entry = entryForId(gtkApplicationId))) {
        identity.id = gtkApplicationId;
    } else if ((entry = entryForWindowClass(windowClass, windowInstance))) {
        identity.id = entry->id;
    } else if (!gtkApplicationId.isEmpty()) {
        identity.id = gtkApplicationId;
    } else if (!windowClass.isEmpty()) {
        identity.id = windowClass.toLower();
    }
    if (entry && !entry->name.isEmpty())
        identity.name = entry->name;
    else if (!windowClass.isEmpty())
        identity.name = windowClass;
    return identity;
}

} // namespace tessaryn
