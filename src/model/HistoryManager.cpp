#include "model/HistoryManager.h"

#include "model/AppPaths.h"
#include "model/Log.h"
#include "model/StoredJson.h"
#include "model/StyleSummary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cctype>
#include <cstdlib> // defines __GLIBC__ on glibc
#include <cstring>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tessaryn {

namespace {
const QString imagesFolderName = QStringLiteral("history-images");

// A stored list split where the capacity cuts it, read without building the entries beyond the
// cut: the bytes of the kept elements (an array of its own) and the image paths named by the
// others (JSON string tokens). Nothing when the bytes are no well-formed array of objects; the
// whole decode then reports why.
struct StoredSplit {
    QByteArray kept;
    QList<QByteArray> droppedImageTokens;
};

class ArrayScanner {
public:
    explicit ArrayScanner(const QByteArray &bytes) : m_data(bytes.constData()), m_size(bytes.size()) {}

    std::optional<StoredSplit> split(qsizetype capacity)
    {
        skipSpace();
        if (!take('['))
            return std::nullopt;
        StoredSplit out;
        qsizetype index = 0;
        qsizetype keptEnd = m_at;
        skipSpace();
        if (peek() == ']')
            return std::nullopt; // nothing to cut
        for (;; ++index) {
            skipSpace();
            if (index < capacity) {
                if (!skipValue())
                    return std::nullopt;
                keptEnd = m_at;
            } else if (!droppedObject(out.droppedImageTokens)) {
                return std::nullopt;
            }
            skipSpace();
            if (take(']'))
                break;
            if (!take(','))
                return std::nullopt;
        }
        skipSpace();
        if (m_at != m_size || index < capacity)
            return std::nullopt;
        out.kept = QByteArray(m_data, keptEnd) + ']';
        return out;
    }

private:
    char peek() const { return m_at < m_size ? m_data[m_at] : '\0'; }
    bool take(char c)
    {
        if (peek() != c)
            return false;
        ++m_at;
        return true;
    }
    void skipSpace()
    {
        while (m_at < m_size && (m_data[m_at] == ' ' || m_data[m_at] == '\n' || m_data[m_at] == '\r' || m_data[m_at] == '\t'))
            ++m_at;
    }
    bool skipString()
    {
        if (!take('"'))
            return false;
        // A quote ends the string unless an odd number of backslashes escapes it.
        while (m_at < m_size) {
            const void *found = std::memchr(m_data + m_at, '"', size_t(m_size - m_at));
            if (!found)
                return false;
            const qsizetype quote = static_cast<const char *>(found) - m_data;
            qsizetype escapes = 0;
            while (quote - escapes - 1 >= m_at && m_data[quote - escapes - 1] == '\\')
                ++escapes;
            m_at = quote + 1;
            if (escapes % 2 == 0)
                return true;
        }
        return false;
    }
    // Any value: strings, containers (by their brackets), numbers and literals (by their
    // characters; the decode of the kept part checks those it keeps).
    bool skipValue()
    {
        const char c = peek();
        if (c == '"')
            return skipString();
        if (c == '{' || c == '[') {
            std::string closers;
            do {
                const char d = peek();
                if (d == '"') {
                    if (!skipString())
                        return false;
                    continue;
                }
                ++m_at;
                if (d == '{')
                    closers.push_back('}');
                else if (d == '[')
                    closers.push_back(']');
                else if (d == '}' || d == ']') {
                    if (closers.empty() || closers.back() != d)
                        return false;
                    closers.pop_back();
                }
            } while (!closers.empty() && m_at < m_size);
            return closers.empty();
        }
        const qsizetype from = m_at;
        while (m_at < m_size && (std::isalnum(static_cast<unsigned char>(m_data[m_at])) || m_data[m_at] == '-'
                                 || m_data[m_at] == '+' || m_data[m_at] == '.'))
            ++m_at;
        return m_at > from;
    }
    // An entry beyond the capacity: only its image path is taken.
    bool droppedObject(QList<QByteArray> &images)
    {
        if (!take('{'))
            return false;
        skipSpace();
        if (take('}'))
            return true;
        for (;;) {
            skipSpace();
            const qsizetype keyAt = m_at;
            if (!skipString())
                return false;
            const QByteArrayView key(m_data + keyAt, m_at - keyAt);
            skipSpace();
            if (!take(':'))
                return false;
            skipSpace();
            const qsizetype valueAt = m_at;
            if (!skipValue())
                return false;
            if (key == QByteArrayView("\"outputImagePath\"") && m_data[valueAt] == '"')
                images.append(QByteArray(m_data + valueAt, m_at - valueAt));
            skipSpace();
            if (take('}'))
                return true;
            if (!take(','))
                return false;
        }
    }

    const char *m_data;
    qsizetype m_size;
    qsizetype m_at = 0;
};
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
    QFile file(path);
    if (!file.exists())
        return stored;
    stored.present = true;
    if (!file.open(QIODevice::ReadOnly)) {
        stored.error = file.errorString();
        return stored;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    stored.fileBytes = bytes.size();

    // Beyond the capacity only the image paths are read: those entries leave the file at the
    // next save. A file that does not split cleanly is decoded whole, which says what is wrong.
    if (std::optional<StoredSplit> split = ArrayScanner(bytes).split(qsizetype(capacity))) {
        if (const auto value = StoredJson::parse(split->kept, &stored.error))
            stored.kept = HistoryEntry::listFromJson(*value, &stored.error);
        if (stored.kept) {
            for (const QByteArray &token : std::as_const(split->droppedImageTokens)) {
                const QString image = QJsonDocument::fromJson('[' + token + ']').array().at(0).toString();
                if (!image.isEmpty())
                    stored.droppedImagePaths.append(image);
            }
            return stored;
        }
    }
    std::optional<QList<HistoryEntry>> loaded;
    if (const auto value = StoredJson::parse(bytes, &stored.error))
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
#if defined(__GLIBC__)
    // What reading a large file took on the worker goes back to the system.
    if (stored.fileBytes > 1024 * 1024)
        malloc_trim(0);
#endif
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
