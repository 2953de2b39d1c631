#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace tessaryn {

// The pure pieces of the image exchanges: the address of the image GET, the image entry of a
// GLM reply and its inline picture, and the key a download may carry.
class ImageWire {
public:
    // Larger images are refused.
    static constexpr qsizetype maxImageBytes = 32 * 1024 * 1024;
    // A GLM image reply may carry the largest image inline, as base64 inside JSON.
    static constexpr qsizetype maxInlineImageReplyBytes = 48 * 1024 * 1024;

    // base + "/image/" + the encoded prompt + the fixed query. The prompt stays one path
    // segment whatever it holds. Nothing for a prompt that is "." or "..".
    static std::optional<QString> imageRequestAddress(const QString &base, const QString &trimmedPrompt,
                                                      const QString &model);
    static QByteArray encodePromptSegment(const QString &prompt);

    static std::optional<QJsonObject> findGLMImagePayload(const QJsonObject &reply);

    // Base64 after the first "," (a data-address prefix falls away), characters outside the
    // alphabet skipped. Nothing when the rest is not valid base64 or decodes to no bytes.
    static std::optional<QByteArray> decodeInlineBase64(const QString &text);

    struct DownloadKeys {
        QString glmBaseURL;
        QString defaultPollinationsBaseURL;
        std::optional<QString> effectivePollinationsHost;
        std::optional<QString> glmApiKey;
        std::optional<QString> pollinationsApiKey; // the effective Pollinations key
    };
    // The key a download from url may carry: the GLM key for the GLM service's domain, the
    // Pollinations key for the Pollinations domain or the effective Pollinations host; only
    // over https (or plain http to a local-network host), matched by whole host labels.
    static std::optional<QString> downloadKey(const QUrl &url, const DownloadKeys &keys);
    // host equals domain or ends with "." + domain.
    static bool hostWithin(const QString &host, const QString &domain);
    // The service's domain: its last two labels; an IP address or a short name stays whole.
    static QString serviceDomain(const QString &baseURL);
};

} // namespace tessaryn
