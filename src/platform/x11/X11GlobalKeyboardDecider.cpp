#include "platform/x11/X11GlobalKeyboardDecider.h"

#include <condition_variable>
#include <mutex>

namespace tessaryn {

struct X11GlobalKeyboardDecider::Shared {
    std::mutex mutex;
    std::condition_variable requestReady;
    std::condition_variable answerReady;
    GlobalKeyboard::Decider decider;
    KeyEvent request;
    uint64_t requested = 0; // sequence number of the latest request
    uint64_t answered = 0;  // sequence number of the latest answer
    KeyDisposition answer = KeyDisposition::pass;
    bool stopping = false;
    bool exited = false;
};

X11GlobalKeyboardDecider::X11GlobalKeyboardDecider(std::chrono::milliseconds bound)
    : m_bound(bound)
    , m_shared(std::make_shared<Shared>())
    , m_thread(&X11GlobalKeyboardDecider::run, m_shared)
{
}

X11GlobalKeyboardDecider::~X11GlobalKeyboardDecider()
{
    std::unique_lock lock(m_shared->mutex);
    m_shared->stopping = true;
    m_shared->requestReady.notify_all();
    // A decider that never returns must not block shut-down: after the bound the thread is
    // left to finish on its own (it holds the shared state itself).
    const bool exited = m_shared->answerReady.wait_for(lock, m_bound, [this] { return m_shared->exited; });
    lock.unlock();
    if (exited)
        m_thread.join();
    else
        m_thread.detach();
}

void X11GlobalKeyboardDecider::setDecider(GlobalKeyboard::Decider decider)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->decider = std::move(decider);
}

X11GlobalKeyboardDecider::Result X11GlobalKeyboardDecider::decide(const KeyEvent &event)
{
    Shared &s = *m_shared;
    std::unique_lock lock(s.mutex);
    if (!s.decider)
        return {};
    const uint64_t ticket = ++s.requested;
    s.request = event;
    s.requestReady.notify_one();
    const bool answered = s.answerReady.wait_for(lock, m_bound, [&] { return s.answered >= ticket; });
    if (!answered || s.answered != ticket)
        return {KeyDisposition::pass, true};
    return {s.answer, false};
}

void X11GlobalKeyboardDecider::run(std::shared_ptr<Shared> shared)
{
    Shared &s = *shared;
    uint64_t handled = 0;
    std::unique_lock lock(s.mutex);
    for (;;) {
        s.requestReady.wait(lock, [&] { return s.stopping || s.requested > handled; });
        if (s.stopping)
            break;
        // Only the newest request counts; older ones have already been answered with pass.
        handled = s.requested;
        const KeyEvent event = s.request;
        const GlobalKeyboard::Decider decider = s.decider;
        lock.unlock();
        KeyDisposition answer = KeyDisposition::pass;
        try {
            if (decider)
                answer = decider(event);
        } catch (...) {
            answer = KeyDisposition::pass;
        }
        lock.lock();
        s.answer = answer;
        s.answered = handled;
        s.answerReady.notify_all();
    }
    s.exited = true;
    s.answerReady.notify_all();
}

} // namespace tessaryn
