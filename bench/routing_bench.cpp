// Routing plus prompt assembly for one request: 20 scenes, a 10,000-character context.
#include "ai/SceneRouter.h"
#include "ai/TessarynAIService.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

using namespace tessaryn;

namespace {

QList<SceneConfig> twentyScenes()
{
    QList<SceneConfig> scenes = SceneConfig::defaultScenes();
    const char *names[] = {"chat", "email", "code", "邮件", "代码", "聊天", "notes", "docs"};
    for (int i = scenes.size(); i < 20; ++i) {
        SceneConfig s;
        s.id = QUuid::createUuid();
        s.name = QString::fromUtf8(names[i % 8]) + QString::number(i);
        s.priority = i % 4;
        if (i % 3 == 0)
            s.appBundleIDs = {QStringLiteral("app%1").arg(i), QStringLiteral("editor")};
        s.windowTitleKeywords = {QStringLiteral("kw%1").arg(i), QStringLiteral("Report")};
        s.outputContract.tone = QStringLiteral("friendly");
        s.outputContract.lengthRange = LengthRange{10, 300};
        s.outputContract.requiredFields = QStringList{QStringLiteral("greeting")};
        scenes.append(s);
    }
    return scenes;
}

CapturedContext bigContext()
{
    CapturedContext c;
    QString text;
    while (text.size() < 10000)
        text += QStringLiteral("Dear team, 这是一段较长的文字 with some code: import os // note 👍🏽 ");
    text.truncate(10000);
    c.inputBuffer = text;
    c.appBundleID = QStringLiteral("editor");
    c.appName = QStringLiteral("Editor");
    c.windowTitle = QStringLiteral("Quarterly report - Editor");
    c.selection = text.left(5000);
    return c;
}

void BM_RouteAndAssemblePrompt(benchmark::State &state)
{
    SceneRouter router;
    router.updateScenes(twentyScenes());
    const CapturedContext context = bigContext();
    const QString request = context.inputBuffer.trimmed();
    for (auto _ : state) {
        const auto candidates = router.route(context, 3);
        const auto top = candidates.isEmpty() ? std::nullopt : std::optional<SceneCandidate>(candidates.first());
        const auto style = TessarynAIService::styleParameters(top ? std::optional(top->config.outputContract) : std::nullopt);
        const auto block = TessarynAIService::contextBlock(context, request);
        const QString message = block ? request + QStringLiteral("\n\n[Context]\n") + *block : request;
        const QString system = TessarynAIService::buildSystemPrompt(top, QStringLiteral("short"), QStringLiteral("casual"),
                                                                    std::nullopt, QStringLiteral("brief"));
        benchmark::DoNotOptimize(style);
        benchmark::DoNotOptimize(message.size() + system.size());
    }
}
BENCHMARK(BM_RouteAndAssemblePrompt)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
