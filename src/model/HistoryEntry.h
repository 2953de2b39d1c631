#pragma once

#include "model/StoredJson.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace tessaryn {

// One answered request. Entries are equal when all fields are; the hash covers all fields.
struct HistoryEntry {
    QUuid id;
    StoredDate timestamp;
    std::optional<QString> sceneID;
    std::optional<QString> sceneName;
    std::optional<QString> intent;
    std::optional<QString> appBundleID;
    std::optional<QString> appName;
    std::optional<QString> windowTitle;
    QString inputText;
    QString outputText;
    // "history-images/<ID>.jpg" relative to the data folder, or an absolute path.
    std::optional<QString> outputImagePath;
    bool wasReverted = false;
    bool wasEdited = false;
    std::optional<QString> editedText;
    int64_t retryCount = 0;

    bool operator==(const HistoryEntry &) const = default;

    QJsonObject toJson() const;
    static std::optional<HistoryEntry> fromJson(const QJsonValue &value, QString *error = nullptr);

    // "history.json": an array of entries. One bad entry fails the whole list.
    static QJsonArray listToJson(const QList<HistoryEntry> &entries);
    static std::optional<QList<HistoryEntry>> listFromJson(const QJsonValue &value,
                                                           QString *error = nullptr);
};

size_t qHash(const HistoryEntry &entry, size_t seed = 0);

} // namespace tessaryn
