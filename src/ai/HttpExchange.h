#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

namespace tessaryn {

// One provider request as the gateway builds it.
struct HttpRequest {
    QUrl url;
    QByteArray method = "GET";
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Sent as "Authorization: Bearer <key>" when present and not empty. Keyed requests never
    // follow a redirect to another origin and never go over plain http to a public host.
    std::optional<QString> bearerKey;
    // Longest silence on the connection before the request fails.
    std::chrono::milliseconds timeout{60000};
    // A body larger than this ends the exchange with an error as soon as it passes it; 0 or
    // less: the client's bound for text and JSON (HttpClient::defaultMaxReplyBytes).
    qint64 maxBodyBytes = 0;
    // Never follow a redirect to another origin, keyed or not.
    bool sameOriginRedirectsOnly = false;
};

// An HTTP reply, whatever its status.
struct HttpResponse {
    int status = 0;
    QByteArray body;
    QString mimeType;
    // The body for an error message: strict UTF-8 (else "Unknown error"), with the request's
    // key blanked out and cut to a readable length.
    QString errorText;
};

} // namespace tessaryn
