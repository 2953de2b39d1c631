#include "ai/ReplyJSON.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace tessaryn {

std::optional<QJsonObject> parseJSONDictionary(const QString &text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

namespace {

std::optional<QString> fencedBlock(const QString &text)
{
    static const QString fence = QStringLiteral("```");
    const qsizetype open = text.indexOf(fence);
    if (open < 0)
        return std::nullopt;
    const qsizetype start = open + fence.size();
    const qsizetype close = text.indexOf(fence, start);
    if (close < 0)
        return std::nullopt;
    QString inner = text.mid(start, close - start).trimmed();
    if (inner.startsWith(QLatin1String("json")))
        inner = inner.mid(4).trimmed();
    return inner;
}

std::optional<QString> braceSpan(const QString &text)
{
    const qsizetype first = text.indexOf(QLatin1Char('{'));
    const qsizetype last = text.lastIndexOf(QLatin1Char('}'));
    if (first < 0 || last < 0 || first >= last)
        return std::nullopt;
    return text.mid(first, last - first + 1);
}

} // namespace

std::optional<QJsonObject> firstJSONObject(const QString &text)
{
    if (auto whole = parseJSONDictionary(text))
        return whole;
    if (auto block = fencedBlock(text)) {
        if (auto obj = parseJSONDictionary(*block))
            return obj;
    }
    if (auto span = braceSpan(text))
        return parseJSONDictionary(*span);
    return std::nullopt;
}

std::optional<QString> trimmedStringValue(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    QString text = value.toString().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace tessaryn
