// The text road on the desktop: from the commit hotkey's press to the model request reaching
// the loopback server (without a screenshot and with a 1920x1080 window screenshot), and from
// the answer leaving the server to the text being readable in a GTK field, less the writer's
// fixed pauses. Run inside scripts/desktop-session; prints figures, asserts nothing.
#include "desktop/DesktopEngine.h"
#include "desktop/DesktopFixture.h"
#include "desktop/Typist.h"

#include <QApplication>
#include "model/Log.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <vector>

#include <X11/keysym.h>

using namespace tessaryn;
using namespace tessaryn::test;
using Clock = std::chrono::steady_clock;

namespace {

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Figures {
    std::vector<double> pressToRequest;
    std::vector<double> answerToReadable;
    // Where the time goes, from the log lines' times.
    std::vector<double> toCommit, snapshot, roadToPipeline, pipelineToRequest, gatewayReply;
};

// Log lines with the time they were written.
struct Timeline {
    std::mutex mutex;
    std::vector<std::pair<Clock::time_point, QString>> lines;
    std::optional<Clock::time_point> first(const QString &prefix, Clock::time_point after)
    {
        std::lock_guard lock(mutex);
        for (const auto &[at, line] : lines)
            if (at >= after && line.startsWith(prefix))
                return at;
        return std::nullopt;
    }
};
Timeline timeline;

bool run(ScreenshotMode mode, int width, int height, int rounds, Figures &out)
{
    auto window = DesktopFixture::start(DesktopFixture::Kind::gtk,
                                        {"--view", "", "--focus", "view", "--size", QString::number(width),
                                         QString::number(height)});
    if (!window)
        return false;
    DesktopEngine engine;
    engine.capturer.screenshotMode = mode;
    std::mutex mutex;
    std::optional<Clock::time_point> firstRequest, answered;
    const auto handler = [&](const RecordedRequest &) {
        std::lock_guard lock(mutex);
        if (!firstRequest)
            firstRequest = Clock::now();
        answered = Clock::now();
        return Reply::chat(QStringLiteral("ANSWER"));
    };
    for (const char *path : {DesktopEngine::chatPath, "/nvidia/v1/chat/completions"})
        engine.server.on("POST", path, handler);
    if (!engine.start() || !engine.desktop.waitForFocusedField(QString()))
        return false;
    const QSize size = windowSize(window->windowId());
    std::printf("  window %dx%d\n", size.width(), size.height());
    Typist typist;
    QString expected;
    // The writer's own pauses before the answer can be in the field: two Deletes, the pause
    // before pasting and the one after setting the clipboard.
    const OutputWriterTimings t;
    const double prescribed = 2 * t.afterDeleteMs + t.beforePasteMs + t.afterClipboardSetMs;
    for (int i = 0; i < rounds + 1; ++i) { // the first round warms up
        typist.chord({XK_Super_L, XK_Alt_L, XK_Shift_L, XK_l});
        if (!engine.waitForState(InputState::Kind::listening)) {
            std::fprintf(stderr, "round %d: listening did not start\n", i);
            return false;
        }
        typist.chord({XK_h});
        typist.chord({XK_i});
        const QString typed = expected + QStringLiteral("hi");
        if (!window->waitForState([&](const QJsonObject &s) { return s.value("view").toString() == typed; })) {
            std::fprintf(stderr, "round %d: the field reads %s\n", i, qPrintable(window->text("view")));
            return false;
        }
        {
            std::lock_guard lock(mutex);
            firstRequest.reset();
            answered.reset();
        }
        const auto pressed = Clock::now();
        typist.chord({XK_Super_L, XK_Alt_L, XK_Shift_L, XK_l});
        expected += QStringLiteral("ANSWER");
        if (!window->waitForState([&](const QJsonObject &s) { return s.value("view").toString() == expected; }, 10000)) {
            std::fprintf(stderr, "round %d: the field reads %s\n", i, qPrintable(window->text("view")));
            return false;
        }
        const auto readable = Clock::now();
        if (i > 0) {
            std::lock_guard lock(mutex);
            out.pressToRequest.push_back(ms(*firstRequest - pressed));
            out.answerToReadable.push_back(ms(readable - *answered) - prescribed);
            const auto commit = timeline.first("[Hotkey] Committing", pressed);
            const auto snap = commit ? timeline.first("[ContextCapturer] Returning snapshot", *commit) : std::nullopt;
            const auto pipeline = snap ? timeline.first("[AIService] Detected", *snap) : std::nullopt;
            const auto reply = timeline.first("[Pollinations] Text generated", *answered);
            if (commit && snap && pipeline && reply) {
                out.toCommit.push_back(ms(*commit - pressed));
                out.snapshot.push_back(ms(*snap - *commit));
                out.roadToPipeline.push_back(ms(*pipeline - *snap));
                out.pipelineToRequest.push_back(ms(*firstRequest - *pipeline));
                out.gatewayReply.push_back(ms(*reply - *answered));
            }
        }
        engine.waitForState(InputState::Kind::completed);
        engine.machine.resetToIdle(); // skip the hold
        engine.waitForState(InputState::Kind::idle);
        // XTEST keys right after our own pasting count as ours (and pass unseen) for a while.
        waitUntil([] { return false; }, 300);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Log::setSink([](const QString &line) {
        std::lock_guard lock(timeline.mutex);
        timeline.lines.emplace_back(Clock::now(), line);
    });
    const int rounds = 15;
    Figures plain, shot;
    std::printf("text road, %d rounds each (median)\n", rounds);
    if (!run(ScreenshotMode::none, 600, 240, rounds, plain) || !run(ScreenshotMode::focusedWindow, 1920, 1080, rounds, shot)) {
        std::fprintf(stderr, "the desktop session is not usable (run inside scripts/desktop-session)\n");
        return 1;
    }
    std::printf("commit press -> model request, no screenshot:         %7.1f ms (target < 10)\n",
                median(plain.pressToRequest));
    std::printf("commit press -> model request, 1920x1080 screenshot:  %7.1f ms (target < 40)\n",
                median(shot.pressToRequest));
    std::vector<double> all = plain.answerToReadable;
    all.insert(all.end(), shot.answerToReadable.begin(), shot.answerToReadable.end());
    std::printf("answer -> readable in the GTK field, less the pauses: %7.1f ms (target < 15)\n", median(all));
    for (const auto &[name, f] : {std::pair<const char *, Figures *>{"no screenshot", &plain}, {"screenshot", &shot}}) {
        std::printf("where the press-to-request time goes (%s):\n", name);
        std::printf("  press -> commit handled (keyboard, grab, delivery)  %7.1f ms\n", median(f->toCommit));
        std::printf("  final field snapshot                               %7.1f ms\n", median(f->snapshot));
        std::printf("  road up to the pipeline (turn, context capture)    %7.1f ms\n", median(f->roadToPipeline));
        std::printf("  pipeline -> request at the server                  %7.1f ms\n", median(f->pipelineToRequest));
        std::printf("  answer -> gateway hands it over                    %7.1f ms\n", median(f->gatewayReply));
    }
    return 0;
}
