#include "model/HistoryEntry.h"

#include "model/StoredJson.h"

#include <QHashFunctions>

namespace tessaryn {

QJsonObject HistoryEntry::toJson() const
{
    QJsonObject out;
    out.insert(QStringLiteral("id"), StoredJson::encodeUuid(id));
    out.insert(QStringLiteral("timestamp"), timestamp.secondsSinceReference);
    StoredJson::putOptional(out, QStringLiteral("sceneID"), sceneID);
    StoredJson::putOptional(out, QStringLiteral("sceneName"), sceneName);
    StoredJson::putOptional(out, QStringLiteral("intent"), intent);
    StoredJson::putOptional(out, QStringLiteral("appBundleID"), appBundleID);
    StoredJson::putOptional(out, QStringLiteral("appName"), appName);
    StoredJson::putOptional(out, QStringLiteral("windowTitle"), windowTitle);
    out.insert(QStringLiteral("inputText"), inputText);
    out.insert(QStringLiteral("outputText"), outputText);
    StoredJson::putOptional(out, QStringLiteral("outputImagePath"), outputImagePath);
    out.insert(QStringLiteral("wasReverted"), wasReverted);
    out.insert(QStringLiteral("wasEdited"), wasEdited);
    StoredJson::putOptional(out, QStringLiteral("editedText"), editedText);
    out.insert(QStringLiteral("retryCount"), qint64(retryCount));
    return out;
}

std::optional<HistoryEntry> HistoryEntry::fromJson(const QJsonValue &value, QString *error)
{
    JsonReader r = JsonReader::fromValue(value, QStringLiteral("HistoryEntry"));
    HistoryEntry e;
    e.id = r.uuid(QStringLiteral("id"));
    e.timestamp = r.date(QStringLiteral("timestamp"));
    e.sceneID = r.optString(QStringLiteral("sceneID"));
    e.sceneName = r.optString(QStringLiteral("sceneName"));
    e.intent = r.optString(QStringLiteral("intent"));
    e.appBundleID = r.optString(QStringLiteral("appBundleID"));
    e.appName = r.optString(QStringLiteral("appName"));
    e.windowTitle = r.optString(QStringLiteral("windowTitle"));
    e.inputText = r.string(QStringLiteral("inputText"));
    e.outputText = r.string(QStringLiteral("outputText"));
    e.outputImagePath = r.optString(QStringLiteral("outputImagePath"));
    e.wasReverted = r.boolean(QStringLiteral("wasReverted"));
    e.wasEdited = r.boolean(QStringLiteral("wasEdited"));
    e.editedText = r.optString(QStringLiteral("editedText"));
    e.retryCount = r.integer(QStringLiteral("retryCount"));
    return r.result(std::move(e), error);
}

QJsonArray HistoryEntry::listToJson(const QList<HistoryEntry> &entries)
{
    return StoredJson::encodeArray(entries);
}

std::optional<QList<HistoryEntry>> HistoryEntry::listFromJson(const QJsonValue &value, QString *error)
{
    return StoredJson::decodeArray<HistoryEntry>(value, error);
}

namespace {
size_t hashOptional(const std::optional<QString> &value)
{
    return value ? qHash(*value) + 1 : 0;
}
} // namespace

size_t qHash(const HistoryEntry &e, size_t seed)
{
    return qHashMulti(seed, e.id, e.timestamp, hashOptional(e.sceneID), hashOptional(e.sceneName),
                      hashOptional(e.intent), hashOptional(e.appBundleID), hashOptional(e.appName),
                      hashOptional(e.windowTitle), e.inputText, e.outputText,
                      hashOptional(e.outputImagePath), e.wasReverted, e.wasEdited,
                      hashOptional(e.editedText), qint64(e.retryCount));
}

} // namespace tessaryn
