#pragma once

#include "model/HistoryEntry.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <future>
#include <optional>

namespace tessaryn {

// Keeps the newest answered requests (main thread), persists them to "history.json" in the
// data folder and image answers to its "history-images" folder, and trims the list to its
// capacity. Every change of entries() is announced through objectWillChange() first.
class HistoryManager : public QObject {
    Q_OBJECT
public:
    // Builds the keeper and loads the stored history: the file is read and decoded on a worker
    // thread, and the first use of the list waits for that (start-up goes on meanwhile). Only
    // the newest maxEntries entries are kept; the file keeps the others until the next save.
    // A capacity below zero counts as zero.
    explicit HistoryManager(int64_t maxEntries, QObject *parent = nullptr);
    ~HistoryManager() override;

    const QList<HistoryEntry> &entries() const;
    int64_t maxEntries() const { return m_maxEntries; }
    const QString &storageDirectory() const { return m_storageDirectory; }
    const QString &storagePath() const { return m_storagePath; }
    const QString &imagesDirectory() const { return m_imagesDirectory; }

    // Adds an entry at the front, drops the oldest beyond the capacity with their images, and
    // rewrites the file.
    void addEntry(const HistoryEntry &entry);

    // Stores image bytes as "history-images/<ID>.jpg" and returns that relative path, or
    // nothing (with a "Failed to save history image: " line) when the file cannot be written.
    std::optional<QString> saveHistoryImage(const QByteArray &imageData, const QUuid &id);
    // Removes an image saved by saveHistoryImage for an entry that was never added.
    void discardHistoryImage(const QString &relativePath);

    // Removes every entry and its image, then writes an empty list.
    void clearHistory();

    // Reads "history.json" into entries() now, keeping the newest maxEntries entries; a file that
    // cannot be read or decoded is reported, moved aside and leaves entries() as it was.
    void loadHistory();

    // The entry's image file, when it names a regular file inside the images folder (after
    // resolving symbolic links); nothing for any other path, and nothing at all while the
    // images folder is itself a symbolic link. Only such files are ever removed.
    std::optional<QString> imageFilePath(const HistoryEntry &entry) const;

    // How the user writes, from the inputs of the newest `limit` entries (see StyleSummary).
    std::optional<QString> styleSummary(int64_t limit) const;

Q_SIGNALS:
    // Before every change of entries().
    void objectWillChange();
    // After every change of entries() (an added entry, a clearing, a load), for views that
    // redraw from the new list.
    void entriesChanged();

private:
    // What a read of the file gave: nothing without a file, the kept entries, or the error.
    struct Stored {
        bool present = false;
        std::optional<QList<HistoryEntry>> kept;
        QStringList droppedImagePaths;
        QString error;
        qsizetype fileBytes = 0;
    };
    static Stored readStored(const QString &path, int64_t capacity);
    void apply(Stored stored);
    // Takes the worker's result in, once; every use of the list goes through this first.
    void awaitLoad() const;

    bool imagesFolderIsLinked() const;
    void removeImageFile(const HistoryEntry &entry);
    void removeDroppedImages();
    bool save();

    QList<HistoryEntry> m_entries;
    // The image files of stored entries beyond the capacity: the next save drops those
    // entries from the file, and their images with them.
    QStringList m_droppedImagePaths;
    mutable std::future<Stored> m_pendingLoad;
    int64_t m_maxEntries;
    QString m_storageDirectory;
    QString m_storagePath;
    QString m_imagesDirectory;
};

} // namespace tessaryn
