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
    if (!QFileInfo::exists(m_storagePath))
        return;
    m_pendingLoad = std::async(std::launch::async, [this, path = m_storagePath, capacity = m_maxEntries] {
        Stored stored = readStored(path, capacity);
        // Taken in on the main thread's next turn when nothing has asked for the list before.
        QMetaObject::invokeMethod(this, [this] { awaitLoad(); }, Qt::QueuedConnection);
        return stored;
    });
}

HistoryManager::~HistoryManager()
{
    if (m_pendingLoad.valid())
        m_pendingLoad.wait();
}

const QList<HistoryEntry> &HistoryManager::entries() const
{
    awaitLoad();
    return m_entries;
}

void HistoryManager::awaitLoad() const
{
    if (!m_pendingLoad.valid())
        return;
    Stored stored = m_pendingLoad.get();
    const_cast<HistoryManager *>(this)->apply(std::move(stored));
}

bool HistoryManager::imagesFolderIsLinked() const
{
    return QFileInfo(m_imagesDirectory).isSymLink();
}

HistoryManager::Stored HistoryManager::readStored(const QString &path, int64_t capacity)
{
    Stored stored;
    if (!QFileInfo::exists(path))
        return stored;
    stored.present = true;
    std::optional<QList<HistoryEntry>> loaded;
    if (const auto value = StoredJson::readFile(path, &stored.error))
        loaded = HistoryEntry::listFromJson(*value, &stored.error);
    if (!loaded)
        return stored;
    if (loaded->size() > capacity) {
        for (qsizetype i = qsizetype(capacity); i < loaded->size(); ++i) {
            const std::optional<QString> &image = loaded->at(i).outputImagePath;
            if (image && !image->isEmpty())
                stored.droppedImagePaths.append(*image);
        }
        loaded->resize(qsizetype(capacity));
        loaded->squeeze();
    }
    stored.kept = std::move(loaded);
    return stored;
}

void HistoryManager::apply(Stored stored)
{
    if (!stored.present)
        return;
    if (!stored.kept) {
        Log::line(QStringLiteral("Failed to load history: ") + stored.error);
        AppPaths::moveAside(m_storagePath);
        return;
    }
    Q_EMIT objectWillChange();
    m_entries = std::move(*stored.kept);
    m_droppedImagePaths = std::move(stored.droppedImagePaths);
    Q_EMIT entriesChanged();
}

void HistoryManager::loadHistory()
{
    awaitLoad();
    apply(readStored(m_storagePath, m_maxEntries));
}

void HistoryManager::addEntry(const HistoryEntry &entry)
{
    awaitLoad();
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
    if (save())
        removeDroppedImages();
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
    awaitLoad();
    Q_EMIT objectWillChange();
    const QList<HistoryEntry> removed = std::exchange(m_entries, {});
    Q_EMIT entriesChanged();
    for (const HistoryEntry &entry : removed)
        removeImageFile(entry);
    if (save())
        removeDroppedImages();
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

void HistoryManager::removeDroppedImages()
{
    for (const QString &path : std::exchange(m_droppedImagePaths, {})) {
        const bool stillNamed = std::any_of(m_entries.cbegin(), m_entries.cend(), [&](const HistoryEntry &e) {
            return e.outputImagePath == path;
        });
        if (!stillNamed)
            discardHistoryImage(path);
    }
}

bool HistoryManager::save()
{
    QString error;
    if (AppPaths::writeFileAtomically(m_storagePath,
                                      StoredJson::compact(HistoryEntry::listToJson(m_entries)),
                                      &error))
        return true;
    Log::line(QStringLiteral("Failed to save history: ") + error);
    return false;
}

std::optional<QString> HistoryManager::styleSummary(int64_t limit) const
{
    return StyleSummary::compute(entries(), limit);
}

} // namespace tessaryn
