// The gateway's overhead over a bare loopback request: one chat request with its 1 KB answer
// through the gateway, and the same request (the bytes the gateway sent, with its headers)
// through a plain QNetworkAccessManager, one after the other in turn so that both see the same
// machine. The loopback server does not compress, as a provider's reply to our JSON costs us
// nothing of the kind. Each sample is the mean of a batch of requests of each kind; prints the
// median and spread of the samples. Asserts nothing.
#include "Samples.h"

#include "support/LoopbackServer.h"
#include "support/WaitFor.h"

#include "ai/PollinationsService.h"

#include <QApplication>
#include <QCoroNetworkReply>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <cstdio>

using namespace tessaryn;
using namespace tessaryn::test;
using tessaryn::bench::Samples;

namespace {

const QString answer = QString(1024, QLatin1Char('a'));

struct Bare {
    QNetworkAccessManager manager;
    QNetworkRequest request;
    QByteArray body;

    QByteArray send()
    {
        return waitForTask([this]() -> QCoro::Task<QByteArray> {
            QNetworkReply *reply = manager.post(request, body);
            co_await reply;
            QByteArray data = reply->readAll();
            reply->deleteLater();
            co_return data;
        }());
    }
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int samples = argc > 1 ? QByteArray(argv[1]).toInt() : 15;
    const int batch = argc > 2 ? QByteArray(argv[2]).toInt() : 100;

    LoopbackServer server;
    server.setCompressReplies(false);
    server.on("POST", LoopbackServer::chatPath, Reply::chat(answer));

    PollinationsEndpoints endpoints;
    endpoints.nvidiaChatCompletionsURL = server.url(QString::fromLatin1(LoopbackServer::chatPath));
    PollinationsService service(std::nullopt, std::nullopt, QStringLiteral("bench-key"), {}, endpoints);
    CancellationToken cancel;
    auto gateway = [&] {
        return waitForTask(service.sendNvidiaChat(PollinationsModel::nvidiaNemotron, "system", "prompt", std::nullopt,
                                                  std::nullopt, 200, false, 0.7f, cancel));
    };

    // The bare request repeats what the gateway sent.
    gateway();
    const RecordedRequest sent = server.requests().back();
    Bare bare;
    bare.request.setUrl(QUrl(server.url(QString::fromLatin1(LoopbackServer::chatPath))));
    for (const auto &[name, value] : sent.headers) {
        if (name == "content-type" || name == "accept" || name == "authorization")
            bare.request.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    }
    bare.body = QByteArray::fromStdString(sent.body);

    // Warm both connections up.
    for (int i = 0; i < batch; ++i) {
        gateway();
        bare.send();
    }
    server.clearRequests();

    Samples bareUs, gatewayUs, overhead, extraUs;
    QElapsedTimer clock;
    for (int s = 0; s < samples; ++s) {
        double bareTotal = 0, gatewayTotal = 0;
        for (int i = 0; i < batch; ++i) {
            // Which kind goes first alternates, so neither always follows the other.
            for (int k = 0; k < 2; ++k) {
                const bool viaGateway = (i + k) % 2 == 0;
                clock.start();
                if (viaGateway) {
                    const QString text = gateway();
                    Q_UNUSED(text);
                    gatewayTotal += double(clock.nsecsElapsed()) / 1e3;
                } else {
                    const QByteArray bytes = bare.send();
                    Q_UNUSED(bytes);
                    bareTotal += double(clock.nsecsElapsed()) / 1e3;
                }
            }
        }
        bareUs.add(bareTotal / batch);
        gatewayUs.add(gatewayTotal / batch);
        overhead.add((gatewayTotal / bareTotal - 1.0) * 100.0);
        extraUs.add((gatewayTotal - bareTotal) / batch);
        server.clearRequests();
    }

    std::printf("gateway vs bare loopback request, uncompressed 1 KB answers, interleaved; %d samples of %d "
                "requests each; load average %.1f\n",
                samples, batch, bench::loadAverage());
    bench::report("bare request", bareUs, "us", nullptr);
    bench::report("gateway request", gatewayUs, "us", nullptr);
    bench::report("gateway cost over the bare request", extraUs, "us", nullptr);
    bench::report("gateway overhead", overhead, "%", "< 10 %");
    return 0;
}
