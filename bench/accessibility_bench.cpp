// Focused-field snapshot (value and selection) and window title over AT-SPI, against the GTK
// test window. Run by hand inside scripts/desktop-session; prints figures, asserts nothing.
#include "platform/atspi/AtspiAccessibility.h"

#include <QApplication>
#include <QCoroTask>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace tessaryn;

namespace {

std::unique_ptr<AtspiAccessibility> g_a11y;
QProcess *g_window = nullptr;

AccessibleElement focusedField()
{
    const auto focus = QCoro::waitFor(g_a11y->focusedElement());
    return focus ? *focus : AccessibleElement{};
}

void BM_FocusedFieldSnapshot(benchmark::State &state)
{
    for (auto _ : state) {
        const auto field = QCoro::waitFor(g_a11y->focusedElement());
        if (!field) {
            state.SkipWithError("no focused field");
            break;
        }
        const auto range = QCoro::waitFor(g_a11y->selectedTextRange(*field));
        const auto value = QCoro::waitFor(g_a11y->value(*field));
        benchmark::DoNotOptimize(range);
        benchmark::DoNotOptimize(value);
    }
}

void BM_WindowTitle(benchmark::State &state)
{
    for (auto _ : state) {
        const auto app = QCoro::waitFor(g_a11y->focusedApplication());
        if (!app) {
            state.SkipWithError("no focused application");
            break;
        }
        const auto window = QCoro::waitFor(g_a11y->focusedWindow(*app));
        const auto title = window ? QCoro::waitFor(g_a11y->title(*window)) : AccessibilityResult<QString>{};
        benchmark::DoNotOptimize(title);
    }
}

} // namespace

BENCHMARK(BM_FocusedFieldSnapshot)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_WindowTitle)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    g_a11y = std::make_unique<AtspiAccessibility>();
    if (!QCoro::waitFor(g_a11y->start())) {
        std::fprintf(stderr, "no accessibility bus: run inside scripts/desktop-session\n");
        return 1;
    }
    g_window = new QProcess(&app);
    const QString text = QStringLiteral("The quick brown fox jumps over the lazy dog. ").repeated(40);
    g_window->start(QStringLiteral("/usr/bin/python3"),
                    {QFileInfo(QString::fromUtf8(__FILE__)).absolutePath() + "/../tests/desktop/fixtures/gtk_text_window.py",
                     QStringLiteral("--entry"), text,
                     QStringLiteral("--select"), QStringLiteral("4"), QStringLiteral("9")});
    if (!QTest::qWaitFor([&] { return QCoro::waitFor(g_a11y->value(focusedField())).hasValue(); }, 15000)) {
        std::fprintf(stderr, "the GTK window did not get focus\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_window->kill();
    g_window->waitForFinished(5000);
    g_a11y.reset();
    return 0;
}
