#include "ai/ImageWire.h"

#include "ai/HttpClient.h"

#include <QHostAddress>
#include <QJsonArray>

namespace tessaryn {


QByteArray ImageWire::encodePromptSegment(const QString &prompt)
{
    // The path-allowed set without "/": every character that could end the segment, start
    // the query or fragment, or begin an escape is percent-encoded.
    return QUrl::toPercentEncoding(prompt, "!$&'()*+,:=@");
}

std::optional<QString> ImageWire::imageRequestAddress(const QString &base, const QString &trimmedPrompt,
                                                      const QString &model)
{
    if (trimmedPrompt == QLatin1String(".") || trimmedPrompt == QLatin1String(".."))
        return std::nullopt;
    return base + QStringLiteral("/image/") + QString::fromLatin1(encodePromptSegment(trimmedPrompt))
        + QStringLiteral("?model=") + model
        + QStringLiteral("&width=1024&height=1024&nologo=true&enhance=false&quality=hd");
}

std::optional<QJsonObject> ImageWire::findGLMImagePayload(const QJsonObject &reply)
{
    const QJsonValue data = reply.value(QLatin1String("data"));
    if (data.isObject())
        return data.toObject();
    if (data.isArray()) {
        const QJsonArray array = data.toArray();
        if (array.isEmpty())
            return std::nullopt;
        const QJsonValue first = array.first();
        if (first.isObject())
            return first.toObject();
        if (first.isString())
            return QJsonObject{{QStringLiteral("url"), first}};
    }
    return std::nullopt;
}

std::optional<QByteArray> ImageWire::decodeInlineBase64(const QString &text)
{
    QString t = text.trimmed();
    const qsizetype comma = t.indexOf(u',');
    if (comma >= 0)
        t = t.mid(comma + 1);
    QByteArray filtered;
    filtered.reserve(t.size());
    for (QChar c : t) {
        const char16_t u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+'
            || u == '/' || u == '=')
            filtered.append(char(u));
    }
    if (filtered.isEmpty() || filtered.size() % 4 != 0)
        return std::nullopt;
    const qsizetype firstPad = filtered.indexOf('=');
    if (firstPad >= 0) {
        // Padding only at the end, at most two characters of it.
        if (firstPad < filtered.size() - 2)
            return std::nullopt;
        for (qsizetype i = firstPad; i < filtered.size(); ++i) {
            if (filtered[i] != '=')
                return std::nullopt;
        }
    }
    auto decoded = QByteArray::fromBase64Encoding(filtered, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    return decoded.decoded;
}

bool ImageWire::hostWithin(const QString &host, const QString &domain)
{
    if (domain.isEmpty())
        return false;
    return host == domain || host.endsWith(u'.' + domain);
}

QString ImageWire::serviceDomain(const QString &baseURL)
{
    const QString host = QUrl(baseURL).host().toLower();
    if (host.isEmpty() || !QHostAddress(host).isNull())
        return host;
    const QStringList labels = host.split(u'.', Qt::SkipEmptyParts);
    if (labels.size() <= 2)
        return host;
    return labels[labels.size() - 2] + u'.' + labels.last();
}

std::optional<QString> ImageWire::downloadKey(const QUrl &url, const DownloadKeys &keys)
{
    const QString host = url.host().toLower();
    if (host.isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") && !(scheme == QLatin1String("http") && HttpClient::isLocalNetworkHost(host)))
        return std::nullopt;

    std::optional<QString> key;
    if (hostWithin(host, serviceDomain(keys.glmBaseURL)))
        key = keys.glmApiKey;
    else if (hostWithin(host, serviceDomain(keys.defaultPollinationsBaseURL))
             || (keys.effectivePollinationsHost && host == *keys.effectivePollinationsHost))
        key = keys.pollinationsApiKey;
    if (key && key->isEmpty())
        return std::nullopt;
    return key;
}

} // namespace tessaryn
