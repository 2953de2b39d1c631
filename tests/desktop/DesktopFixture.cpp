#include "DesktopFixture.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QTimer>

#include <csignal>
#include <cstdio>

namespace tessaryn::test {

DesktopFixture::DesktopFixture(Kind kind) : m_kind(kind)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { readOutput(); });
}

DesktopFixture::~DesktopFixture()
{
    stop();
}

std::unique_ptr<DesktopFixture> DesktopFixture::start(Kind kind, const QStringList &arguments,
                                                      int timeoutMs)
{
    std::unique_ptr<DesktopFixture> fixture(new DesktopFixture(kind));
    if (kind == Kind::gtk) {
        fixture->m_process.start(QStringLiteral("/usr/bin/python3"),
                                 QStringList{QStringLiteral(TESSARYN_DESKTOP_FIXTURES "/gtk_text_window.py")}
                                     + arguments);
    } else {
        fixture->m_process.start(QStringLiteral(TESSARYN_QT_TEXT_WINDOW), arguments);
    }
    if (!fixture->m_process.waitForStarted(timeoutMs)) {
        std::fprintf(stderr, "fixture did not start: %s\n", qPrintable(fixture->m_process.errorString()));
        return nullptr;
    }
    const bool ready = fixture->waitForState(
        [](const QJsonObject &s) { return s.value("active").toBool() && !s.value("focus").toString().isEmpty(); },
        timeoutMs);
    if (!ready) {
        std::fprintf(stderr, "fixture window did not become active and focused; last state: %s\n",
                     QJsonDocument(fixture->m_state).toJson(QJsonDocument::Compact).constData());
        return nullptr;
    }
    return fixture;
}

void DesktopFixture::readOutput()
{
    m_buffer += m_process.readAllStandardOutput();
    qsizetype newline;
    while ((newline = m_buffer.indexOf('\n')) >= 0) {
        const QByteArray line = m_buffer.left(newline);
        m_buffer.remove(0, newline + 1);
        if (line.startsWith("WINDOW "))
            m_windowId = line.mid(7).trimmed().toULongLong();
        else if (line.startsWith("STATE "))
            m_state = QJsonDocument::fromJson(line.mid(6)).object();
    }
}

bool DesktopFixture::waitForState(const std::function<bool(const QJsonObject &)> &condition, int timeoutMs)
{
    // A window that has exited will not change any more: stop waiting early.
    const auto settled = [&] { return condition(m_state) || m_process.state() == QProcess::NotRunning; };
    if (settled())
        return condition(m_state);
    // The state changes only with the window's output, so the loop sleeps until output (or the
    // window's exit) arrives. It never sleeps between turns: the engine under test runs on
    // this thread and must see its replies, timers and clipboard requests when they come.
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto check = [&] {
        if (settled())
            loop.quit();
    };
    // (Connected after the constructor's reader, so the state is already updated here.)
    const auto output = QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &loop, check);
    const auto exited = QObject::connect(&m_process, &QProcess::stateChanged, &loop, check);
    deadline.start(timeoutMs);
    loop.exec();
    QObject::disconnect(output);
    QObject::disconnect(exited);
    return condition(m_state);
}

bool DesktopFixture::activate(int timeoutMs)
{
    if (m_windowId == 0)
        return false;
    run(QStringLiteral("xdotool"),
        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(m_windowId)}, timeoutMs);
    return waitForState([](const QJsonObject &s) { return s.value("active").toBool(); }, timeoutMs);
}

void DesktopFixture::suspend()
{
    if (m_process.state() == QProcess::Running && !m_suspended) {
        ::kill(static_cast<pid_t>(m_process.processId()), SIGSTOP);
        m_suspended = true;
    }
}

void DesktopFixture::resume()
{
    if (m_process.state() == QProcess::Running && m_suspended) {
        ::kill(static_cast<pid_t>(m_process.processId()), SIGCONT);
        m_suspended = false;
    }
}

void DesktopFixture::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    resume();
    m_process.kill();
    m_process.waitForFinished(5000);
}

bool DesktopFixture::run(const QString &program, const QStringList &arguments, int timeoutMs)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, arguments);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(1000);
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace tessaryn::test
