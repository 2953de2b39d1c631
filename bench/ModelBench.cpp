// Figures for the stored records: decoding the settings, rewriting the full history on an
// addition, and the writing-style summary over a full history.
#include "model/AppSettings.h"
#include "model/HistoryManager.h"
#include "model/StoredJson.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

using namespace tessaryn;

namespace {

HistoryEntry entry(int i)
{
    HistoryEntry e;
    e.id = QUuid::createUuid();
    e.timestamp = StoredDate::now();
    e.appBundleID = QStringLiteral("org.mozilla.Thunderbird");
    e.windowTitle = QStringLiteral("Re: 周报");
    e.inputText = QStringLiteral("请您帮我回复这封邮件，谢谢 %1\n- 第一点\n- second point").arg(i);
    e.outputText = QString(400, QChar(0x4E2D));
    return e;
}

void SettingsDecode(benchmark::State &state)
{
    const QByteArray bytes = AppSettings::defaults().encode();
    for (auto _ : state)
        benchmark::DoNotOptimize(AppSettings::decode(bytes));
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(SettingsDecode);

void HistoryAddEntryFull(benchmark::State &state)
{
    HistoryManager history(20);
    for (int i = 0; i < 20; ++i)
        history.addEntry(entry(i));
    int i = 0;
    for (auto _ : state)
        history.addEntry(entry(++i));
}
BENCHMARK(HistoryAddEntryFull);

void StyleSummaryFull(benchmark::State &state)
{
    HistoryManager history(20);
    for (int i = 0; i < 20; ++i)
        history.addEntry(entry(i));
    for (auto _ : state)
        benchmark::DoNotOptimize(history.styleSummary(20));
}
BENCHMARK(StyleSummaryFull);

} // namespace

int main(int argc, char **argv)
{
    // Never touch the user's own files.
    QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", dir.path().toUtf8() + "/data");
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8() + "/config");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
