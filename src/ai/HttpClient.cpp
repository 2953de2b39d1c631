#include "ai/HttpClient.h"

#include "ai/PollinationsError.h"

#include <QCoroSignal>
#include <QDeadlineTimer>
#include <QDir>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>

#include <memory>
#include <utility>

#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace tessaryn {

namespace {

struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

enum class Abort { none, cancelled, raceExpired, resourceExpired, tooLarge };

constexpr qint64 readBufferBytes = 256 * 1024;
constexpr int maxRedirects = 10;

// The reply in flight and what has been read of it. Every arrival of data checks the time
// limits itself, so a reply flooding in ends on time even when timers run late.
struct Transfer {
    QNetworkReply *reply = nullptr;
    qint64 limit = 0;
    QDeadlineTimer resourceDeadline;
    QDeadlineTimer raceDeadline{QDeadlineTimer::Forever};
    QByteArray body;
    Abort abort = Abort::none;

    void begin(QNetworkReply *next)
    {
        reply = next;
        body.clear();
    }
    void end() { reply = nullptr; }

    // Ends the reply in flight for `why`; the first reason counts.
    void stop(Abort why)
    {
        if (abort != Abort::none || !reply)
            return;
        abort = why;
        // Queued, not at once: abort() emits finished(), which would resume the waiting
        // coroutine inside this handler. The call is posted behind the data already queued
        // for the reply, which the read buffer keeps to a few chunks.
        if (!reply->isFinished())
            QMetaObject::invokeMethod(reply, [target = reply] { target->abort(); },
                                      Qt::QueuedConnection);
    }
    // A time limit or a cancellation: only a reply still in flight is ended.
    void expire(Abort why)
    {
        if (reply && !reply->isFinished())
            stop(why);
    }

    // Takes what has arrived, within the bound.
    void take()
    {
        if (abort != Abort::none || !reply)
            return;
        if (resourceDeadline.hasExpired())
            expire(Abort::resourceExpired);
        else if (raceDeadline.hasExpired())
            expire(Abort::raceExpired);
        if (abort != Abort::none)
            return;
        body += reply->read(limit + 1 - body.size());
        if (body.size() > limit) {
            stop(Abort::tooLarge);
            body.clear();
        }
    }

    void headersArrived()
    {
        if (!reply)
            return;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > limit) {
            stop(Abort::tooLarge);
            return;
        }
        // A small read buffer makes the network thread wait for this thread to take the data,
        // which keeps a large or unannounced reply from piling up in memory and in the event
        // queue. A reply announced within the buffer needs none, and each read through a
        // bounded buffer costs a round of signals between the threads.
        if (!length.isValid() || length.toLongLong() > readBufferBytes)
            reply->setReadBufferSize(readBufferBytes);
    }
};

// Qt's HTTP connections keep Nagle's algorithm on and give no way to turn it off. A request
// whose body does not go out in the first write (anything above about 16 KiB, such as one
// with a screenshot) then has its tail held back until the server acknowledges the first
// segment, and servers delay that acknowledgement (40 ms on Linux, more elsewhere): the
// request sits complete in our socket for that long. Switching TCP_NODELAY on sends what is
// held at once, and the connection keeps the option for every request that follows on it, so
// the sockets are looked for once per connection: when the request that opened it has been
// handed to the socket in full.
void sendHeldSegments(int peerPort)
{
#ifdef Q_OS_LINUX
    const QStringList fds = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System);
    for (const QString &name : fds) {
        bool ok = false;
        const int fd = name.toInt(&ok);
        if (!ok)
            continue;
        int type = 0;
        socklen_t length = sizeof type;
        if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM)
            continue;
        sockaddr_storage peer{};
        socklen_t peerLength = sizeof peer;
        if (getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerLength) != 0)
            continue;
        int port = -1;
        if (peer.ss_family == AF_INET)
            port = ntohs(reinterpret_cast<const sockaddr_in &>(peer).sin_port);
        else if (peer.ss_family == AF_INET6)
            port = ntohs(reinterpret_cast<const sockaddr_in6 &>(peer).sin6_port);
        if (port != peerPort)
            continue;
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
#else
    Q_UNUSED(peerPort);
#endif
}

// Where a 3xx reply sends the request, resolved against the address asked for; nothing for
// another status or without a usable Location.
std::optional<QUrl> redirectTarget(const QNetworkReply &reply, const QUrl &from)
{
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308)
        return std::nullopt;
    const QByteArray location = reply.rawHeader("Location").trimmed();
    if (location.isEmpty())
        return std::nullopt;
    const QUrl target = from.resolved(QUrl(QString::fromUtf8(location)));
    const QString scheme = target.scheme().toLower();
    if (!target.isValid() || target.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        return std::nullopt;
    return target;
}

bool isTransportFailure(QNetworkReply::NetworkError error, bool hasStatus)
{
    // Qt also sets an error for an HTTP status of 400 and above (HTTP 400 is even a "protocol"
    // error, 407 a "proxy" one); those are HTTP replies. Connection and proxy errors, and a broken
    // exchange, are not.
    if (error == QNetworkReply::NoError)
        return false;
    if (!hasStatus || error == QNetworkReply::ProtocolFailure)
        return true;
    return static_cast<int>(error) < 200 && error != QNetworkReply::ProxyAuthenticationRequiredError;
}

QString originOf(const QUrl &url)
{
    const int defaultPort = url.scheme().toLower() == u"https" ? 443 : 80;
    QUrl origin = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery
                               | QUrl::RemoveFragment);
    origin.setScheme(url.scheme().toLower());
    origin.setHost(url.host().toLower());
    if (origin.port(defaultPort) == defaultPort)
        origin.setPort(-1);
    return origin.toString();
}

} // namespace

HttpClient::HttpClient(std::chrono::milliseconds resourceTimeout)
    : m_manager(std::make_unique<QNetworkAccessManager>()), m_resourceTimeout(resourceTimeout)
{
}

HttpClient::~HttpClient() = default;

bool HttpClient::isLocalNetworkHost(const QString &rawHost)
{
    QString host = rawHost.toLower();
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    if (host.isEmpty())
        return false;
    QHostAddress address;
    if (address.setAddress(host)) {
        if (address.isLoopback() || address.isLinkLocal() || address.isUniqueLocalUnicast())
            return true;
        if (address.protocol() == QAbstractSocket::IPv4Protocol) {
            return address.isInSubnet(QHostAddress(QStringLiteral("10.0.0.0")), 8)
                || address.isInSubnet(QHostAddress(QStringLiteral("172.16.0.0")), 12)
                || address.isInSubnet(QHostAddress(QStringLiteral("192.168.0.0")), 16);
        }
        bool mapped = false;
        const quint32 v4 = address.toIPv4Address(&mapped);
        return mapped && isLocalNetworkHost(QHostAddress(v4).toString());
    }
    if (host == QLatin1String("localhost") || !host.contains(QLatin1Char('.')))
        return true;
    for (const char *suffix : {".localhost", ".local", ".lan", ".internal", ".home.arpa"})
        if (host.endsWith(QLatin1String(suffix)))
            return true;
    return false;
}

QString HttpClient::errorTextOf(const QByteArray &body, const std::optional<QString> &key)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(body);
    if (decoder.hasError())
        return QStringLiteral("Unknown error");
    if (key && key->size() >= 4)
        text.replace(*key, QStringLiteral("[redacted]"));
    if (text.size() > maxErrorTextLength) {
        text.truncate(maxErrorTextLength);
        if (text.back().isHighSurrogate())
            text.chop(1);
        text += QChar(0x2026);
    }
    return text;
}

QString HttpClient::tooLargeText(qint64 limit)
{
    constexpr qint64 KiB = 1024;
    if (limit % (KiB * KiB) == 0)
        return QStringLiteral("The reply is larger than %1 MiB").arg(limit / (KiB * KiB));
    if (limit % KiB == 0)
        return QStringLiteral("The reply is larger than %1 KiB").arg(limit / KiB);
    return QStringLiteral("The reply is larger than %1 bytes").arg(limit);
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request, CancellationToken cancel,
                                           std::optional<std::chrono::milliseconds> race)
{
    if (cancel.isCancelled())
        throw PollinationsError::cancelled();
    const bool keyed = request.bearerKey && !request.bearerKey->isEmpty();
    const bool sameOriginOnly = keyed || request.sameOriginRedirectsOnly;

    Transfer transfer;
    transfer.limit = request.maxBodyBytes > 0 ? request.maxBodyBytes : defaultMaxReplyBytes;
    transfer.resourceDeadline = QDeadlineTimer(m_resourceTimeout, Qt::PreciseTimer);
    if (race)
        transfer.raceDeadline = QDeadlineTimer(*race, Qt::PreciseTimer);

    // Everything connected below ends with `guard`, which is destroyed before `transfer`.
    QObject guard;
    auto *resourceTimer = new QTimer(&guard);
    resourceTimer->setSingleShot(true);
    resourceTimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(resourceTimer, &QTimer::timeout, &guard,
                     [&transfer] { transfer.expire(Abort::resourceExpired); });
    resourceTimer->start(m_resourceTimeout);
    if (race) {
        auto *raceTimer = new QTimer(&guard);
        raceTimer->setSingleShot(true);
        raceTimer->setTimerType(Qt::PreciseTimer);
        QObject::connect(raceTimer, &QTimer::timeout, &guard,
                         [&transfer] { transfer.expire(Abort::raceExpired); });
        raceTimer->start(*race);
    }
    cancel.onCancel(&guard, [&transfer] { transfer.expire(Abort::cancelled); });

    for (int redirects = 0;; ++redirects) {
        const QUrl url = request.url;
        if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
            throw PollinationsError::invalidURL();
        if (keyed && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0
            && !isLocalNetworkHost(url.host()))
            throw PollinationsError::insecureTransport(originOf(url));

        QNetworkRequest networkRequest(url);
        for (const auto &[name, value] : request.headers)
            networkRequest.setRawHeader(name, value);
        if (keyed)
            networkRequest.setRawHeader("Authorization", "Bearer " + request.bearerKey->toUtf8());
        networkRequest.setTransferTimeout(static_cast<int>(request.timeout.count()));
        // Redirects are followed below, each as a request of its own: Qt 6.4 re-sends a
        // redirected POST on the kept-alive connection and now and then loses its reply.
        networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                    QNetworkRequest::ManualRedirectPolicy);

        std::unique_ptr<QNetworkReply, DeleteLater> reply(
            m_manager->sendCustomRequest(networkRequest, request.method, request.body));
        QNetworkReply *raw = reply.get();
        // The read buffer is bounded once the headers tell the reply's size (see
        // Transfer::headersArrived); Qt 6.4 drops a size set before it starts a request with a
        // body, on the next turn of the loop.
        transfer.begin(raw);
        // A reply on a kept-alive connection reports no connecting: its socket already sends
        // at once.
        auto opened = std::make_shared<bool>(false);
        QObject::connect(raw, &QNetworkReply::socketStartedConnecting, &guard,
                         [opened] { *opened = true; });
        const int port = url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
        auto sendAtOnce = [opened, port] {
            if (std::exchange(*opened, false))
                sendHeldSegments(port);
        };
        if (!request.body.isEmpty())
            QObject::connect(raw, &QNetworkReply::uploadProgress, &guard,
                             [sendAtOnce](qint64 sent, qint64 total) {
                                 if (total > 0 && sent == total)
                                     sendAtOnce();
                             });
        // A request without a body opens the connection for the ones that may follow.
        QObject::connect(raw, &QNetworkReply::requestSent, &guard, sendAtOnce);
        {
            QObject hop;
            QObject::connect(raw, &QNetworkReply::metaDataChanged, &hop,
                             [&transfer] { transfer.headersArrived(); });
            QObject::connect(raw, &QNetworkReply::readyRead, &hop, [&transfer] { transfer.take(); });
            if (!raw->isFinished())
                co_await qCoro(raw, &QNetworkReply::finished);
        }
        transfer.take();
        transfer.end();

        switch (transfer.abort) {
        case Abort::cancelled:
            throw PollinationsError::cancelled();
        case Abort::raceExpired:
            throw PollinationsError::requestTimedOut();
        case Abort::resourceExpired:
            throw PollinationsError::transportError(QStringLiteral("The request timed out"), true);
        case Abort::tooLarge:
            throw PollinationsError::transportError(tooLargeText(transfer.limit));
        case Abort::none:
            break;
        }

        const QNetworkReply::NetworkError error = raw->error();
        if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
            // Nobody aborted it here, so this is the request time-out of the connection.
            throw PollinationsError::transportError(QStringLiteral("The request timed out"), true);
        const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (isTransportFailure(error, status.isValid()))
            throw PollinationsError::transportError(raw->errorString());
        if (!status.isValid())
            throw PollinationsError::invalidResponse();

        const std::optional<QUrl> target = redirectTarget(*raw, url);
        if (target) {
            if (redirects == maxRedirects)
                throw PollinationsError::transportError(QStringLiteral("Too many redirects"));
            const bool sameOrigin = originOf(*target) == originOf(url);
            if (!sameOrigin && sameOriginOnly)
                throw PollinationsError::transportError(
                    QStringLiteral("Redirect to another site refused: ") + originOf(*target));
            if (url.scheme().toLower() == u"https" && target->scheme().toLower() != u"https")
                throw PollinationsError::transportError(
                    QStringLiteral("Redirect from https to plain http refused: ") + originOf(*target));
            const int code = status.toInt();
            if (code == 303 || ((code == 301 || code == 302) && request.method == "POST")) {
                // The standard change of method: a GET without the body.
                if (request.method != "HEAD")
                    request.method = "GET";
                request.body.clear();
                request.headers.removeIf([](const QPair<QByteArray, QByteArray> &header) {
                    return header.first.compare("Content-Type", Qt::CaseInsensitive) == 0;
                });
            }
            request.url = *target;
            if (transfer.resourceDeadline.hasExpired())
                throw PollinationsError::transportError(QStringLiteral("The request timed out"), true);
            if (transfer.raceDeadline.hasExpired())
                throw PollinationsError::requestTimedOut();
            if (cancel.isCancelled())
                throw PollinationsError::cancelled();
            continue;
        }

        HttpResponse response;
        response.status = status.toInt();
        response.body = std::move(transfer.body);
        const QString contentType = raw->header(QNetworkRequest::ContentTypeHeader).toString();
        response.mimeType = contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
        if (response.status != 200)
            response.errorText = errorTextOf(response.body, request.bearerKey);
        co_return response;
    }
}

} // namespace tessaryn
