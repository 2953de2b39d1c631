#include "RealApplication.h"

#include "DesktopFixture.h"
#include "RealDesktop.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace tessaryn::test {

namespace {

bool activeTitleContains(X11Workspace &workspace, const QString &title)
{
    const auto app = workspace.frontmostApplication();
    return app && app->windowTitle && app->windowTitle->contains(title);
}

} // namespace

std::unique_ptr<RealApplication> RealApplication::start(const QString &program, const QStringList &arguments,
                                                        const QString &windowTitle, int timeoutMs)
{
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        std::fprintf(stderr, "%s is not installed\n", qPrintable(program));
        return nullptr;
    }
    std::unique_ptr<RealApplication> app(new RealApplication);
    app->m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    app->m_process.setChildProcessModifier([] { ::setpgid(0, 0); });
    app->m_process.start(program, arguments);
    if (!app->m_process.waitForStarted(timeoutMs)) {
        std::fprintf(stderr, "%s did not start: %s\n", qPrintable(program), qPrintable(app->m_process.errorString()));
        return nullptr;
    }
    X11Workspace workspace;
    if (!waitUntil([&] { return activeTitleContains(workspace, windowTitle); }, timeoutMs)) {
        std::fprintf(stderr, "no active window \"%s\" of %s\n", qPrintable(windowTitle), qPrintable(program));
        return nullptr;
    }
    return app;
}

RealApplication::~RealApplication()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    const auto group = static_cast<pid_t>(m_process.processId());
    ::kill(-group, SIGCONT);
    ::kill(-group, SIGKILL);
    m_process.waitForFinished(5000);
}

bool RealApplication::activate(const QString &windowTitle, int timeoutMs)
{
    DesktopFixture::run(QStringLiteral("xdotool"),
                        {QStringLiteral("search"), QStringLiteral("--limit"), QStringLiteral("1"),
                         QStringLiteral("--name"), QRegularExpression::escape(windowTitle),
                         QStringLiteral("windowactivate"), QStringLiteral("--sync")},
                        timeoutMs);
    X11Workspace workspace;
    return waitUntil([&] { return activeTitleContains(workspace, windowTitle); }, timeoutMs);
}

QString sessionFolder(const QString &name)
{
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty())
        base = QDir::tempPath();
    const QString path = base + QStringLiteral("/tests/") + name;
    QDir().mkpath(path);
    return path;
}

} // namespace tessaryn::test
