#include "ai/HttpClient.h"

#include "ai/PollinationsError.h"

#include <QCoroSignal>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>

namespace tessaryn {

namespace {

struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

enum class Abort { none, cancelled, raceExpired, resourceExpired, tooLarge };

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
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery
                        | QUrl::RemoveFragment)
        .toString();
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

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request, CancellationToken cancel,
                                           std::optional<std::chrono::milliseconds> race)
{
    if (cancel.isCancelled())
        throw PollinationsError::cancelled();
    const QUrl &url = request.url;
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        throw PollinationsError::invalidURL();

    const bool keyed = request.bearerKey && !request.bearerKey->isEmpty();
    if (keyed && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0
        && !isLocalNetworkHost(url.host()))
        throw PollinationsError::insecureTransport(originOf(url));

    QNetworkRequest networkRequest(url);
    for (const auto &[name, value] : request.headers)
        networkRequest.setRawHeader(name, value);
    if (keyed)
        networkRequest.setRawHeader("Authorization", "Bearer " + request.bearerKey->toUtf8());
    networkRequest.setTransferTimeout(static_cast<int>(request.timeout.count()));
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                keyed || request.sameOriginRedirectsOnly
                                    ? QNetworkRequest::SameOriginRedirectPolicy
                                      : QNetworkRequest::NoLessSafeRedirectPolicy);

    std::unique_ptr<QNetworkReply, DeleteLater> reply(
        m_manager->sendCustomRequest(networkRequest, request.method, request.body));
    QNetworkReply *raw = reply.get();

    Abort abort = Abort::none;
    // The abort runs on the next turn of the loop: aborting emits finished() at once, which
    // would resume (and could end) this coroutine inside the timer or cancel handler.
    const auto abortWith = [raw, &abort](Abort why) {
        if (abort == Abort::none && !raw->isFinished()) {
            abort = why;
            QTimer::singleShot(0, raw, [raw] { raw->abort(); });
        }
    };
    auto *resourceTimer = new QTimer(raw);
    resourceTimer->setSingleShot(true);
    QObject::connect(resourceTimer, &QTimer::timeout, raw,
                     [&abortWith] { abortWith(Abort::resourceExpired); });
    resourceTimer->start(m_resourceTimeout);
    QTimer *raceTimer = nullptr;
    if (race) {
        raceTimer = new QTimer(raw);
        raceTimer->setSingleShot(true);
        QObject::connect(raceTimer, &QTimer::timeout, raw,
                         [&abortWith] { abortWith(Abort::raceExpired); });
        raceTimer->start(*race);
    }
    if (request.maxBodyBytes > 0) {
        const qint64 limit = request.maxBodyBytes;
        QObject::connect(raw, &QNetworkReply::downloadProgress, raw,
                         [&abortWith, limit](qint64 received, qint64 total) {
                             if (received > limit || total > limit)
                                 abortWith(Abort::tooLarge);
                         });
    }
    const QMetaObject::Connection cancelConnection =
        cancel.onCancel(raw, [&abortWith] { abortWith(Abort::cancelled); });

    if (!raw->isFinished())
        co_await qCoro(raw, &QNetworkReply::finished);
    QObject::disconnect(cancelConnection);
    resourceTimer->stop();
    if (raceTimer)
        raceTimer->stop();

    switch (abort) {
    case Abort::cancelled:
        throw PollinationsError::cancelled();
    case Abort::raceExpired:
        throw PollinationsError::requestTimedOut();
    case Abort::resourceExpired:
        throw PollinationsError::transportError(QStringLiteral("The request timed out"), true);
    case Abort::tooLarge:
        throw PollinationsError::transportError(
            QStringLiteral("The reply is larger than %1 MiB").arg(request.maxBodyBytes / (1024 * 1024)));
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

    HttpResponse response;
    response.status = status.toInt();
    response.body = raw->readAll();
    const QString contentType = raw->header(QNetworkRequest::ContentTypeHeader).toString();
    response.mimeType = contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    if (response.status != 200)
        response.errorText = errorTextOf(response.body, request.bearerKey);
    co_return response;
}

} // namespace tessaryn
