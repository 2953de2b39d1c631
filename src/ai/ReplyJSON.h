#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace tessaryn {

// JSON found in a model's reply. Models wrap JSON in chatter or code fences; one rule finds
// it everywhere: the whole reply, else the content of the first fenced block (a leading
// "json" tag removed), else the text from the first "{" to the last "}". The first candidate
// that reads as a JSON object wins.

// One candidate: the object when the text is a JSON document whose top level is an object.
std::optional<QJsonObject> parseJSONDictionary(const QString &text);

// The first JSON object of a reply by the rule above.
std::optional<QJsonObject> firstJSONObject(const QString &text);

// The same rule under the name the gateway's callers use.
inline std::optional<QJsonObject> parseJSONObject(const QString &text) { return firstJSONObject(text); }

// A string value trimmed of white space and newlines, or nothing when it is empty or not a
// string at all.
std::optional<QString> trimmedStringValue(const QJsonValue &value);

} // namespace tessaryn
