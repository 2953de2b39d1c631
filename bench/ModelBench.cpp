// Figures for the stored records: decoding the settings, rewriting the full history on an
// addition, and the writing-style summary over a full history; and counting user-perceived
// characters in a large field, bounded (as the roads' length checks count) and in full.
#include "model/AppSettings.h"
#include "model/GraphemeCount.h"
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

// A field of `units` UTF-16 units: Latin prose with accents, Chinese, and an emoji now and then.
QString largeField(qsizetype units)
{
    const QString piece = QString::fromUtf8("Café naïve résumé 会议纪要 🙂 the quick brown fox. ");
    QString text;
    text.reserve(units);
    while (text.size() + piece.size() <= units)
        text += piece;
    return text + QString(units - text.size(), QLatin1Char('x'));
}

void GraphemeCountBounded(benchmark::State &state)
{
    const QString text = largeField(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(graphemeCount(text, 100));
}
BENCHMARK(GraphemeCountBounded)->Arg(400)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void GraphemeCountWhole(benchmark::State &state)
{
    const QString text = largeField(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(graphemeCount(text));
}
BENCHMARK(GraphemeCountWhole)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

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
