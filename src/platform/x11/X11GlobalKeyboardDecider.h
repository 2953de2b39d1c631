#pragma once

#include "platform/GlobalKeyboard.h"

#include <chrono>
#include <memory>
#include <thread>

namespace tessaryn {

// Runs the swallow-or-pass decision of a grabbed press on a thread of its own and waits for
// it at most a short bound. While a press is grabbed the whole desktop's keyboard is frozen,
// so a decision that does not come in time (a stalled or faulty decider) means pass: the press
// is replayed to the focused window and the keyboard goes on. A late answer is dropped.
class X11GlobalKeyboardDecider {
public:
    explicit X11GlobalKeyboardDecider(std::chrono::milliseconds bound);
    ~X11GlobalKeyboardDecider();
    X11GlobalKeyboardDecider(const X11GlobalKeyboardDecider &) = delete;
    X11GlobalKeyboardDecider &operator=(const X11GlobalKeyboardDecider &) = delete;

    void setDecider(GlobalKeyboard::Decider decider);

    struct Result {
        KeyDisposition disposition = KeyDisposition::pass;
        bool timedOut = false;
    };
    // Without a decider the answer is pass at once.
    Result decide(const KeyEvent &event);

private:
    struct Shared;
    static void run(std::shared_ptr<Shared> shared);

    const std::chrono::milliseconds m_bound;
    std::shared_ptr<Shared> m_shared; // also held by the thread, which may outlive us
    std::thread m_thread;
};

} // namespace tessaryn
