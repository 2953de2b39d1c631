#include "platform/x11/X11GlobalKeyboard.h"

#include "platform/x11/X11KeyboardWorker.h"

namespace tessaryn {

X11GlobalKeyboard::X11GlobalKeyboard(Timings timings, QObject *parent)
    : GlobalKeyboard(parent)
    , m_timings(timings)
    , m_decider(timings.decisionBound)
{
    qRegisterMetaType<KeyEvent>();
    qRegisterMetaType<ModifierChange>();
}

X11GlobalKeyboard::~X11GlobalKeyboard()
{
    stop();
}

bool X11GlobalKeyboard::start(QString *errorReason)
{
    if (m_worker)
        return true;
    auto worker = std::make_shared<Worker>(this, m_timings, &m_decider);
    auto future = worker->launch(worker, m_hotkeys);
    if (future.wait_for(m_timings.startTimeout) != std::future_status::ready) {
        worker->requestStop();
        worker->join(false);
        if (errorReason)
            *errorReason = QStringLiteral("the X11 display did not answer within %1 ms")
                               .arg(m_timings.startTimeout.count());
        return false;
    }
    X11KeyboardStart result = future.get();
    if (!result.ok) {
        worker->join(true);
        if (errorReason)
            *errorReason = result.reason;
        return false;
    }
    m_worker = std::move(worker);
    setUnavailable(result.unavailable);
    return true;
}

void X11GlobalKeyboard::stop()
{
    if (!m_worker)
        return;
    m_worker->requestStop();
    m_worker->join(true);
    m_worker.reset();
}

bool X11GlobalKeyboard::isRunning() const
{
    return m_worker != nullptr;
}

void X11GlobalKeyboard::setHotkeys(const QList<HotkeyGrab> &hotkeys)
{
    m_hotkeys = hotkeys;
    if (m_worker)
        m_worker->setHotkeys(hotkeys);
}

void X11GlobalKeyboard::setDecider(Decider decider)
{
    m_decider.setDecider(std::move(decider));
}

QStringList X11GlobalKeyboard::unavailableHotkeys() const
{
    return m_unavailable;
}

void X11GlobalKeyboard::setUnavailable(const QStringList &names)
{
    if (names == m_unavailable)
        return;
    m_unavailable = names;
    Q_EMIT unavailableHotkeysChanged(names);
}

} // namespace tessaryn
