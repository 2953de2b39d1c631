// The costs that grow with what a server sends: HTML to text on pages full of "&", the Ollama
// model list on long lists, and how long a time limit takes to end an exchange while a reply
// floods in (on a normal main thread and on one slowed to 1 ms per queued call).
#include "support/LoopbackServer.h"
#include "support/SlowMainThread.h"
#include "support/WaitFor.h"

#include "ai/HtmlText.h"
#include "ai/HttpClient.h"
#include "ai/PollinationsError.h"
#include "ai/PollinationsService.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace tessaryn;
using namespace tessaryn::test;
using namespace std::chrono_literals;

namespace {

void BM_HtmlAmpersands(benchmark::State &state)
{
    const QString html = QString(state.range(0), u'&') + QStringLiteral("&amp;");
    for (auto _ : state)
        benchmark::DoNotOptimize(HtmlText::toPlainText(html));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_OllamaModelNames(benchmark::State &state)
{
    QStringList names;
    for (int i = 0; i < state.range(0); ++i)
        names.append(QStringLiteral(" model-%1 ").arg((i * 7919) % state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(PollinationsService::uniqueSortedModelNames(names));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

struct Ending {
    qint64 elapsedMs;
    QString error;
};

Ending endOfFlood(LoopbackServer &server, std::chrono::milliseconds resource,
                  std::optional<std::chrono::milliseconds> race)
{
    HttpClient client(resource);
    HttpRequest request;
    request.url = QUrl(server.url(QStringLiteral("/flood")));
    request.maxBodyBytes = 768LL * 1024 * 1024;
    QElapsedTimer clock;
    clock.start();
    QString error = QStringLiteral("no error");
    try {
        waitForTask(client.send(request, CancellationToken(), race));
    } catch (const PollinationsError &e) {
        error = e.description();
    }
    return {clock.elapsed(), error};
}

void printTimeLimits()
{
    LoopbackServer server;
    server.on("GET", "/flood", Reply::flood(512u * 1024 * 1024, "text/plain").withLength());
    std::printf("\nTime limits while a 512 MiB reply floods in:\n");
    for (const bool slow : {false, true}) {
        std::optional<SlowMainThread> slowdown;
        if (slow)
            slowdown.emplace(1ms);
        const char *thread = slow ? "main thread at 1 ms per queued call" : "normal main thread";
        const size_t before = server.floodedBytes();
        const Ending resource = endOfFlood(server, 500ms, std::nullopt);
        const Ending raced = endOfFlood(server, 60s, 300ms);
        std::printf("  %-36s resource limit 500 ms ended after %lld ms (%s); race 300 ms after %lld ms (%s); "
                    "%zu MiB sent\n",
                    thread, resource.elapsedMs, qPrintable(resource.error), raced.elapsedMs,
                    qPrintable(raced.error), (server.floodedBytes() - before) >> 20);
    }
}

} // namespace

BENCHMARK(BM_HtmlAmpersands)->Arg(200'000)->Arg(2'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OllamaModelNames)->Arg(200'000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printTimeLimits();
    return 0;
}
