#pragma once

#include "platform/x11/X11Workspace.h"

#include <QProcess>
#include <QStringList>

#include <memory>

namespace tessaryn::test {

// An installed desktop application run for a test, in a process group of its own (some start
// helpers: all of it goes when the object does). Waits are bounded.
class RealApplication {
public:
    // Starts the program and waits until the active window's title contains windowTitle.
    // nullptr (and a printed reason) when the program is not installed or the window does not
    // come up within timeoutMs.
    static std::unique_ptr<RealApplication> start(const QString &program, const QStringList &arguments,
                                                  const QString &windowTitle, int timeoutMs = 30000);
    ~RealApplication();
    RealApplication(const RealApplication &) = delete;
    RealApplication &operator=(const RealApplication &) = delete;

    qint64 pid() const { return m_process.processId(); }
    // Activates the window whose title contains the text (through the window manager).
    static bool activate(const QString &windowTitle, int timeoutMs = 10000);

private:
    RealApplication() = default;
    QProcess m_process;
};

// A private folder of the session for a test's files (profiles, documents); removed with the
// session.
QString sessionFolder(const QString &name);

} // namespace tessaryn::test
