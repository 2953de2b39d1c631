#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include <functional>
#include <memory>

namespace tessaryn::test {

// A test window in its own process: the GTK 3 window (entry "entry" above text view "view")
// or the Qt Widgets window (line edit "line" above plain text edit "edit"). Both print their
// X window id and then a STATE line with their texts, selections, focus and activity on every
// change; the helper keeps the latest one. Every wait is bounded and polls a condition while
// the event loop runs. The process is killed when the fixture goes away.
class DesktopFixture {
public:
    enum class Kind { gtk, qt };

    // Starts the window with the given options (see the fixture programs) and waits until it
    // is mapped, active and has keyboard focus in a widget. Returns nullptr (and prints why)
    // when that does not happen within timeoutMs.
    static std::unique_ptr<DesktopFixture> start(Kind kind, const QStringList &arguments,
                                                 int timeoutMs = 15000);
    ~DesktopFixture();

    DesktopFixture(const DesktopFixture &) = delete;
    DesktopFixture &operator=(const DesktopFixture &) = delete;

    qint64 pid() const { return m_process.processId(); }
    quint64 windowId() const { return m_windowId; }
    Kind kind() const { return m_kind; }
    // The latest reported state (empty before the first one).
    QJsonObject state() const { return m_state; }
    QString text(const QString &widget) const { return m_state.value(widget).toString(); }

    // Waits until the reported state satisfies the condition.
    bool waitForState(const std::function<bool(const QJsonObject &)> &condition, int timeoutMs = 5000);
    // Activates the window through the window manager and waits until it reports being active.
    bool activate(int timeoutMs = 5000);

    // Stops and continues the process (SIGSTOP / SIGCONT): a hung application.
    void suspend();
    void resume();
    void stop();

    // Runs a program with a bound and reports whether it exited with status 0.
    static bool run(const QString &program, const QStringList &arguments, int timeoutMs = 5000);

private:
    explicit DesktopFixture(Kind kind);
    void readOutput();

    Kind m_kind;
    QProcess m_process;
    QByteArray m_buffer;
    QJsonObject m_state;
    quint64 m_windowId = 0;
    bool m_suspended = false;
};

} // namespace tessaryn::test
