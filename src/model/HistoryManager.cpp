#include "model/HistoryManager.h"

#include "model/AppPaths.h"
#include "model/Log.h"
#include "model/StoredJson.h"
#include "model/StyleSummary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace tessaryn {

namespace {
const QString imagesFolderName = QStringLiteral("history-images");
} // namespace

HistoryManager::HistoryManager(int64_t maxEntries, QObject *parent)
    : QObject(parent),
      m_maxEntries(std::max<int64_t>(maxEntries, 0)),
      m_storageDirectory(AppPaths::dataFolder()),
      m_storagePath(m_storageDirectory + QStringLiteral("/history.json")),
      m_imagesDirectory(m_storageDirectory + QLatin1Char('/') + imagesFolderName)
{
    AppPaths::ensurePrivateFolder(m_storageDirectory);
    // A linked images folder belongs to someone else: its permissions stay as they are, and
    // nothing is written into it or removed from it.
    if (imagesFolderIsLinked())
        Log::line(QStringLiteral("The images folder %1 is a symbolic link to %2; history images "
                                 "are neither saved nor removed there")
                      .arg(m_imagesDirectory, QFileInfo(m_imagesDirectory).symLinkTarget()));
    else
        AppPaths::ensurePrivateFolder(m_imagesDirectory);
    loadHistory();
}

bool HistoryManager::imagesFolderIsLinked() const
{
    return QFileInfo(m_imagesDirectory).isSymLink();
}

void HistoryManager::loadHistory()
{
    if (!QFileInfo::exists(m_storagePath))
        return;

    QString error;
    std::optional<QList<HistoryEntry>> loaded;
    if (const auto value = StoredJson::readFile(m_storagePath, &error))
        loaded = HistoryEntry::listFromJson(*value, &error);

    if (!loaded) {
        Log::line(QStringLiteral("Failed to load history: ") + error);
        AppPaths::moveAside(m_storagePath);
        return;
    }
    Q_EMIT objectWillChange();
    m_entries = std::move(*loaded);
    Q_EMIT entriesChanged();
}

void HistoryManager::addEntry(const HistoryEntry &entry)
{
    Q_EMIT objectWillChange();
    m_entries.prepend(entry);

    if (m_entries.size() > m_maxEntries) {
        const QList<HistoryEntry> dropped = m_entries.mid(qsizetype(m_maxEntries));
        Q_EMIT objectWillChange();
        m_entries.resize(qsizetype(m_maxEntries));
        for (const HistoryEntry &old : dropped)
            removeImageFile(old);
    }
    Q_EMIT entriesChanged();
    save();
}

std::optional<QString> HistoryManager::saveHistoryImage(const QByteArray &imageData, const QUuid &id)
{
    const QString fileName = StoredJson::encodeUuid(id) + QStringLiteral(".jpg");
    QString error;
    if (imagesFolderIsLinked()) {
        Log::line(QStringLiteral("Failed to save history image: The folder %1 is a symbolic link")
                      .arg(m_imagesDirectory));
        return std::nullopt;
    }
    // The folder is made when the keeper starts; a folder removed since then is not remade here.
    if (!QFileInfo(m_imagesDirectory).isDir()) {
        Log::line(QStringLiteral("Failed to save history image: The folder %1 does not exist")
                      .arg(m_imagesDirectory));
        return std::nullopt;
    }
    if (!AppPaths::writeFileAtomically(m_imagesDirectory + QLatin1Char('/') + fileName, imageData,
                                       &error)) {
        Log::line(QStringLiteral("Failed to save history image: ") + error);
        return std::nullopt;
    }
    return imagesFolderName + QLatin1Char('/') + fileName;
}

void HistoryManager::discardHistoryImage(const QString &relativePath)
{
    HistoryEntry orphan;
    orphan.outputImagePath = relativePath;
    removeImageFile(orphan);
}

void HistoryManager::clearHistory()
{
    Q_EMIT objectWillChange();
    const QList<HistoryEntry> removed = std::exchange(m_entries, {});
    Q_EMIT entriesChanged();
    for (const HistoryEntry &entry : removed)
        removeImageFile(entry);
    save();
}

std::optional<QString> HistoryManager::imageFilePath(const HistoryEntry &entry) const
{
    if (!entry.outputImagePath || entry.outputImagePath->isEmpty() || imagesFolderIsLinked())
        return std::nullopt;
    const QString &named = *entry.outputImagePath;
    const QString path = named.startsWith(QLatin1Char('/'))
                             ? named
                             : m_storageDirectory + QLatin1Char('/') + named;
    const QFileInfo resolved(QFileInfo(path).canonicalFilePath());
    const QString folder = QFileInfo(m_imagesDirectory).canonicalFilePath();
    if (folder.isEmpty() || resolved.filePath().isEmpty() || !resolved.isFile())
        return std::nullopt;
    if (!resolved.filePath().startsWith(folder + QLatin1Char('/')))
        return std::nullopt;
    return resolved.filePath();
}

void HistoryManager::removeImageFile(const HistoryEntry &entry)
{
    // Anything the entry names outside the images folder stays where it is.
    if (const auto path = imageFilePath(entry))
        QFile::remove(*path);
}

void HistoryManager::save()
{
    QString error;
    if (!AppPaths::writeFileAtomically(m_storagePath,
                                       StoredJson::compact(HistoryEntry::listToJson(m_entries)),
                                       &error))
        Log::line(QStringLiteral("Failed to save history: ") + error);
}

std::optional<QString> HistoryManager::styleSummary(int64_t limit) const
{
    return StyleSummary::compute(m_entries, limit);
}

} // namespace tessaryn
