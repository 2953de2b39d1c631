#pragma once

#include "ai/HttpExchange.h"
#include "model/CancellationToken.h"

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace tessaryn {

// The HTTP session of the gateway: one network manager, a resource time-out over every whole
// exchange, and the request time-out of each request. Every send() takes a cancellation token;
// cancelling aborts the reply in flight. Main thread only.
class HttpClient {
public:
    static constexpr std::chrono::milliseconds defaultResourceTimeout{120000};
    static constexpr int maxErrorTextLength = 1000;
    // The size bound of a reply whose request sets none: text and JSON.
    static constexpr qint64 defaultMaxReplyBytes = 4 * 1024 * 1024;

    explicit HttpClient(std::chrono::milliseconds resourceTimeout = defaultResourceTimeout);
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    // Sends the request and returns the reply of any HTTP status. With race set, the exchange
    // fails with requestTimedOut when no reply has arrived in that time. Redirects are followed
    // (at most 10; a keyed request only within its origin, none from https to http), each as
    // a fresh request; the time limits cover them all. A reply body above the request's bound
    // ends the exchange as soon as it passes it.
    // Throws PollinationsError: invalidURL, insecureTransport, cancelled, requestTimedOut,
    // transportError (also for the request and resource time-outs, a refused redirect and a
    // reply that is too large), invalidResponse.
    QCoro::Task<HttpResponse> send(HttpRequest request, CancellationToken cancel,
                                   std::optional<std::chrono::milliseconds> race = std::nullopt);

    QNetworkAccessManager *manager() const { return m_manager.get(); }
    std::chrono::milliseconds resourceTimeout() const { return m_resourceTimeout; }

    // Loopback, private, link-local and unique-local addresses, "localhost" and local names
    // (single labels, .local, .lan, .internal, .home.arpa).
    static bool isLocalNetworkHost(const QString &host);
    // strict UTF-8 of body, or "Unknown error"; key blanked out; cut to maxErrorTextLength.
    static QString errorTextOf(const QByteArray &body, const std::optional<QString> &key);
    // "The reply is larger than 4 MiB" (KiB or bytes for bounds that are no whole MiB).
    static QString tooLargeText(qint64 limit);

private:
    std::unique_ptr<QNetworkAccessManager> m_manager;
    std::chrono::milliseconds m_resourceTimeout;
};

} // namespace tessaryn
