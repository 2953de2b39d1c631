// One chat request and its 1 KB answer through the gateway, next to a bare loopback request of
// the same size through a plain QNetworkAccessManager. Prints the gateway's overhead as a ratio.
#include "support/LoopbackServer.h"
#include "support/WaitFor.h"

#include "ai/PollinationsService.h"

#include <QApplication>
#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace tessaryn;
using namespace tessaryn::test;

namespace {

LoopbackServer *server = nullptr;
const QString answer = QString(1024, QLatin1Char('a'));
// Real time per request in microseconds (the benchmarks' unit).
double gatewayUs = 0;
double bareUs = 0;

void BM_GatewayChat(benchmark::State &state)
{
    PollinationsEndpoints endpoints;
    endpoints.nvidiaChatCompletionsURL = server->url(QString::fromLatin1(LoopbackServer::chatPath));
    PollinationsService service(std::nullopt, std::nullopt, QStringLiteral("bench-key"), {}, endpoints);
    CancellationToken cancel;
    for (auto _ : state) {
        const QString text = waitForTask(service.sendNvidiaChat(
            PollinationsModel::nvidiaNemotron, "system", "prompt", std::nullopt, std::nullopt, 200,
            false, 0.7f, cancel));
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(state.iterations() * 1024);
}

void BM_BareRequest(benchmark::State &state)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(server->url(QString::fromLatin1(LoopbackServer::chatPath))));
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("Authorization", "Bearer bench-key");
    const QByteArray body = R"({"model":"m","messages":[{"role":"user","content":"prompt"}]})";
    for (auto _ : state) {
        QByteArray bytes = waitForTask([&]() -> QCoro::Task<QByteArray> {
            QNetworkReply *reply = manager.post(request, body);
            co_await reply;
            QByteArray data = reply->readAll();
            reply->deleteLater();
            co_return data;
        }());
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(state.iterations() * 1024);
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            const double us = run.GetAdjustedRealTime();
            if (run.benchmark_name().find("BM_GatewayChat") == 0)
                gatewayUs = us;
            else if (run.benchmark_name().find("BM_BareRequest") == 0)
                bareUs = us;
        }
    }
};

} // namespace

BENCHMARK(BM_BareRequest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GatewayChat)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    LoopbackServer loopback;
    loopback.on("POST", LoopbackServer::chatPath, Reply::chat(answer));
    server = &loopback;

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (gatewayUs > 0 && bareUs > 0)
        std::printf("gateway overhead: %.1f%% (gateway %.1f us, bare %.1f us per request)\n",
                    (gatewayUs / bareUs - 1.0) * 100.0, gatewayUs, bareUs);
    server = nullptr;
    return 0;
}
