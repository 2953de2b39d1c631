#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace tessaryn {

// A process-wide note of the keystrokes Tessaryn itself synthesizes, so that the keyboard
// listener can tell them from the user's. Lock-free; readable from any thread.
class SynthesizedKeys {
public:
    // Called by the key synthesizer just before and just after it sends a chord.
    static void beginSending()
    {
        s_sending.fetch_add(1, std::memory_order_acq_rel);
        s_lastSentAtMs.store(nowMs(), std::memory_order_release);
    }
    static void endSending()
    {
        s_lastSentAtMs.store(nowMs(), std::memory_order_release);
        s_sending.fetch_sub(1, std::memory_order_acq_rel);
        s_chordsSent.fetch_add(1, std::memory_order_acq_rel);
    }

    // True while a chord is being sent.
    static bool isSending() { return s_sending.load(std::memory_order_acquire) > 0; }
    // Steady-clock milliseconds of the last send (0 before the first).
    static std::int64_t lastSentAtMs() { return s_lastSentAtMs.load(std::memory_order_acquire); }
    // Whether a chord was being sent within the last windowMs milliseconds.
    static bool sentWithin(std::int64_t windowMs)
    {
        const std::int64_t last = lastSentAtMs();
        return isSending() || (last != 0 && nowMs() - last <= windowMs);
    }
    static std::uint64_t chordsSent() { return s_chordsSent.load(std::memory_order_acquire); }

    static std::int64_t nowMs()
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }

private:
    static inline std::atomic<int> s_sending{0};
    static inline std::atomic<std::int64_t> s_lastSentAtMs{0};
    static inline std::atomic<std::uint64_t> s_chordsSent{0};
};

} // namespace tessaryn
