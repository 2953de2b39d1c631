#include "platform/x11/X11GlobalKeyboard.h"
#include "platform/x11/X11GlobalKeyboardDecider.h"

#include <gtest/gtest.h>

#include <QScopeGuard>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

using namespace tessaryn;
using namespace std::chrono_literals;

namespace {

KeyEvent escape()
{
    KeyEvent e;
    e.keyCode = 53;
    e.hotkey = true;
    return e;
}

} // namespace

TEST(KeyboardDecision, AsksTheDeciderAndPassesWithoutOne)
{
    X11GlobalKeyboardDecider decider(1000ms);
    auto none = decider.decide(escape());
    EXPECT_EQ(none.disposition, KeyDisposition::pass);
    EXPECT_FALSE(none.timedOut);

    std::atomic<int> calls{0};
    decider.setDecider([&](const KeyEvent &e) {
        ++calls;
        return e.keyCode == 53 ? KeyDisposition::swallow : KeyDisposition::pass;
    });
    EXPECT_EQ(decider.decide(escape()).disposition, KeyDisposition::swallow);
    KeyEvent other = escape();
    other.keyCode = 37;
    EXPECT_EQ(decider.decide(other).disposition, KeyDisposition::pass);
    EXPECT_EQ(calls.load(), 2);

    decider.setDecider([](const KeyEvent &) -> KeyDisposition { throw std::runtime_error("bug"); });
    EXPECT_EQ(decider.decide(escape()).disposition, KeyDisposition::pass);
}

// A decider that stalls must not hold the key: the press is passed on after the bound, the
// late answer is dropped, and the next press is decided normally once the decider is back.
TEST(KeyboardDecision, PassesAPressWhoseDecisionComesTooLate)
{
    std::mutex mutex;
    std::condition_variable cv;
    bool release = false;
    std::atomic<bool> stall{true};
    X11GlobalKeyboardDecider decider(30ms);
    decider.setDecider([&](const KeyEvent &) {
        if (stall.load()) {
            std::unique_lock lock(mutex);
            cv.wait(lock, [&] { return release; });
        }
        return KeyDisposition::swallow;
    });
    auto unblock = qScopeGuard([&] {
        std::lock_guard lock(mutex);
        release = true;
        cv.notify_all();
    });

    const auto started = std::chrono::steady_clock::now();
    const auto late = decider.decide(escape());
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(late.disposition, KeyDisposition::pass);
    EXPECT_TRUE(late.timedOut);
    EXPECT_LT(waited, 2s) << "the bound, not the decider, ends the wait";

    // Still stalled: the next press is passed on as well.
    EXPECT_TRUE(decider.decide(escape()).timedOut);

    stall.store(false);
    {
        std::lock_guard lock(mutex);
        release = true;
        cv.notify_all();
    }
    // Once the decider answers again (bounded retries, no fixed sleep), presses are swallowed.
    X11GlobalKeyboardDecider::Result result;
    for (int attempt = 0; attempt < 100; ++attempt) {
        result = decider.decide(escape());
        if (!result.timedOut)
            break;
    }
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.disposition, KeyDisposition::swallow);
}

TEST(KeyboardDecision, StartFailsCleanlyWithoutAnX11Display)
{
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    auto restore = qScopeGuard([&] {
        display.isNull() ? qunsetenv("DISPLAY") : qputenv("DISPLAY", display);
        wayland.isNull() ? qunsetenv("WAYLAND_DISPLAY") : qputenv("WAYLAND_DISPLAY", wayland);
    });
    const struct {
        const char *display;
        const char *wayland;
        const char *reason;
    } cases[] = {
        {nullptr, nullptr, "no X11 display (DISPLAY is not set)"},
        {nullptr, "wayland-0", "Wayland session offers no X11 display"},
        {":4711", nullptr, "cannot open the X11 display \":4711\""},
    };
    for (const auto &c : cases) {
        c.display ? qputenv("DISPLAY", c.display) : qunsetenv("DISPLAY");
        c.wayland ? qputenv("WAYLAND_DISPLAY", c.wayland) : qunsetenv("WAYLAND_DISPLAY");
        X11GlobalKeyboard keyboard;
        keyboard.setHotkeys({{QStringLiteral("text"), HotkeyConfig(37, 0x1A0000)}});
        QString reason;
        EXPECT_FALSE(keyboard.start(&reason));
        EXPECT_TRUE(reason.contains(QLatin1String(c.reason))) << reason.toStdString();
        EXPECT_FALSE(keyboard.isRunning());
        keyboard.stop();
    }
}
