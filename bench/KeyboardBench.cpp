// Costs on the keyboard thread: following one raw key event, and the round trip of a grabbed
// press's decision (the time the desktop's keyboard stays frozen for a hotkey).
#include "platform/x11/X11GlobalKeyboardDecider.h"
#include "platform/x11/X11GlobalKeyboardTracker.h"

#include <benchmark/benchmark.h>

#include <xkbcommon/xkbcommon.h>

#include <memory>

using namespace tessaryn;

namespace {

std::unique_ptr<X11GlobalKeyboardTracker> usTracker()
{
    xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    xkb_keymap *keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    xkb_context_unref(context);
    auto tracker = std::make_unique<X11GlobalKeyboardTracker>(keymap, KeyCodeMap::standardModifiers, "C");
    xkb_keymap_unref(keymap);
    return tracker;
}

void BM_TrackerLetterPressAndRelease(benchmark::State &state)
{
    auto tracker = usTracker();
    for (auto _ : state) {
        auto down = tracker->rawKey(38, true, false, 0);
        benchmark::DoNotOptimize(down);
        auto up = tracker->rawKey(38, false, false, 0);
        benchmark::DoNotOptimize(up);
    }
}
BENCHMARK(BM_TrackerLetterPressAndRelease);

void BM_TrackerShiftedLetter(benchmark::State &state)
{
    auto tracker = usTracker();
    for (auto _ : state) {
        tracker->rawKey(50, true, false, 0);
        auto down = tracker->rawKey(38, true, false, 0);
        benchmark::DoNotOptimize(down);
        tracker->rawKey(38, false, false, 0);
        tracker->rawKey(50, false, false, 0);
    }
}
BENCHMARK(BM_TrackerShiftedLetter);

void BM_DecisionRoundTrip(benchmark::State &state)
{
    X11GlobalKeyboardDecider decider(std::chrono::milliseconds(50));
    decider.setDecider([](const KeyEvent &e) {
        return e.keyCode == 53 ? KeyDisposition::swallow : KeyDisposition::pass;
    });
    KeyEvent escape;
    escape.keyCode = 53;
    for (auto _ : state) {
        auto result = decider.decide(escape);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_DecisionRoundTrip);

} // namespace

BENCHMARK_MAIN();
