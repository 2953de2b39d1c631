// The shell on a real X session: the tray item, the second launch, the heads-up windows at the
// caret of a GTK field and the floating prompt taking typing. Screenshots of every window go
// to build/artifacts/ui/.
#include "DesktopFixture.h"
#include "RealDesktop.h"

#include "engine/CursorLocator.h"
#include "overlays/FloatingInputModel.h"
#include "overlays/FloatingInputWindowController.h"
#include "overlays/HotkeyStatusHUDWindowController.h"
#include "overlays/InputHUDViewModel.h"
#include "overlays/InputHUDWindowController.h"
#include "platform/x11/X11WindowActivator.h"
#include "app/SingleInstance.h"
#include "support/FakeInteractionSource.h"
#include "support/LoopbackServer.h"
#include "support/SniWatcher.h"
#include "Typist.h"
#include "model/StorageManager.h"
#include "platform/desktop/DesktopColorScheme.h"
#include "platform/keychain/SecretServiceCredentialStore.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QSignalSpy>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>

#include <csignal>

using namespace tessaryn;
using namespace tessaryn::test;

namespace {

QString artifactsFolder()
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../artifacts/ui");
    QDir().mkpath(folder);
    return folder;
}

// What is on the screen in a rectangle (the X server's picture, as people see it).
QImage screenArea(const QRect &area)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

void saveShot(const QRect &area, const QString &name)
{
    screenArea(area.adjusted(-12, -12, 12, 12)).save(artifactsFolder() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

QString runOutput(const QString &program, const QStringList &arguments, int timeoutMs = 5000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs))
        process.kill();
    return QString::fromUtf8(process.readAllStandardOutput());
}

bool overrideRedirect(quint64 window)
{
    return runOutput(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)})
        .contains(QStringLiteral("Override Redirect State: yes"));
}

// The real executable with folders of its own.
class AppProcess {
public:
    AppProcess()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.path() + QStringLiteral("/data"));
        env.insert(QStringLiteral("TESSARYN_STILL_OVERLAYS"), QStringLiteral("1"));
        m_environment = env;
    }
    ~AppProcess() { stop(); }

    void setEnvironment(const QString &name, const QString &value) { m_environment.insert(name, value); }
    void unsetEnvironment(const QString &name) { m_environment.remove(name); }

    // Stores settings in the application's own preferences before it starts.
    void storeSettings(const std::function<void(AppSettings &)> &change)
    {
        const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_environment.value(QStringLiteral("XDG_CONFIG_HOME")).toUtf8());
        {
            StorageManager storage;
            storage.update(change);
            storage.saveSettings();
        }
        qputenv("XDG_CONFIG_HOME", saved);
    }

    QProcess *launch()
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(m_environment);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(QStringLiteral(TESSARYN_EXECUTABLE), {});
        process->waitForStarted(5000);
        m_processes.push_back(std::move(process));
        return m_processes.back().get();
    }
    void stop()
    {
        for (auto &process : m_processes) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(5000))
                    process->kill();
            }
        }
    }
    static QString output(QProcess *process)
    {
        return QString::fromUtf8(process->readAll());
    }

private:
    QTemporaryDir m_home;
    QProcessEnvironment m_environment;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

// The visible top-level windows of a process.
QStringList visibleWindowsOf(qint64 pid)
{
    return runOutput(QStringLiteral("xdotool"),
                     {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                      QString::number(pid)})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

quint64 activeWindow()
{
    return runOutput(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).trimmed().toULongLong();
}

} // namespace

TEST(ShellDesktop, TrayItemRegistersWithItsMenu)
{
    SniWatcher watcher;
    ASSERT_TRUE(watcher.publish());
    AppProcess app;
    QProcess *tessaryn = app.launch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher.registered.isEmpty(); }, 10000))
        << AppProcess::output(tessaryn).toStdString();
    const QStringList item = watcher.registered.first().split(QLatin1Char(' '));
    const QString props = runOutput(
        QStringLiteral("gdbus"),
        {"call", "--session", "--dest", item[0], "--object-path", item[1], "--method",
         "org.freedesktop.DBus.Properties.GetAll", "org.kde.StatusNotifierItem"});
    EXPECT_TRUE(props.contains(QStringLiteral("'ToolTip'"))) << props.toStdString();
    EXPECT_TRUE(props.contains(QStringLiteral("'IconPixmap'"))) << "the state's symbol is drawn into a picture";
    const QRegularExpression menuPath(QStringLiteral("'Menu': <objectpath '([^']+)'>"));
    const auto match = menuPath.match(props);
    ASSERT_TRUE(match.hasMatch()) << props.toStdString();
    const QString layout = runOutput(
        QStringLiteral("gdbus"),
        {"call", "--session", "--dest", item[0], "--object-path", match.captured(1), "--method",
         "com.canonical.dbusmenu.GetLayout", "0", "int32 -1", "[]"});
    for (const char *label : {"Open Dashboard", "About Tessaryn", "Quit"})
        EXPECT_TRUE(layout.contains(QStringLiteral("'%1'").arg(QLatin1String(label)))) << label << "\n" << layout.toStdString();
    const QString log = AppProcess::output(tessaryn);
    EXPECT_FALSE(log.contains(QStringLiteral("No system tray"))) << log.toStdString();
    // SIGTERM ends it like Quit.
    tessaryn->terminate();
    ASSERT_TRUE(tessaryn->waitForFinished(5000));
    EXPECT_EQ(tessaryn->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tessaryn->exitCode(), 0);
}

TEST(ShellDesktop, SecondLaunchBringsTheRunningDashboardForward)
{
    AppProcess app;
    QProcess *first = app.launch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !visibleWindowsOf(first->processId()).isEmpty(); }, 10000))
        << AppProcess::output(first).toStdString();
    const quint64 dashboard = visibleWindowsOf(first->processId()).first().toULongLong();
    saveShot(QGuiApplication::primaryScreen()->geometry(), QStringLiteral("dashboard-at-start"));
    // Another window takes the focus; then Tessaryn is started again.
    auto other = DesktopFixture::start(DesktopFixture::Kind::gtk, {"--entry", "elsewhere"});
    ASSERT_TRUE(other);
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeWindow() == other->windowId(); }, 5000));
    QProcess *second = app.launch();
    ASSERT_TRUE(second->waitForFinished(10000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(AppProcess::output(second).contains(QStringLiteral("already running")));
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_TRUE(QTest::qWaitFor([&] { return activeWindow() == dashboard; }, 5000))
        << "active " << activeWindow() << " dashboard " << dashboard;
}

namespace {

struct OverlayDesktop {
    RealDesktop desktop;
    std::unique_ptr<CursorLocator> locator;
    X11WindowActivator windows;
    QQmlEngine engine;
    FakeInteractionSource machine;

    bool start()
    {
        if (!desktop.start())
            return false;
        locator = std::make_unique<CursorLocator>(desktop.accessibility);
        return true;
    }
    InputHUDWindowController::CaretProvider caret()
    {
        return [this] { return locator->caretRect(); };
    }
};

} // namespace

TEST(ShellDesktop, HudShowsAtTheCaretOfAGtkFieldWithoutTakingTheFocus)
{
    OverlayDesktop d;
    ASSERT_TRUE(d.start());
    auto gtk = DesktopFixture::start(DesktopFixture::Kind::gtk, {"--entry", "write to the team"});
    ASSERT_TRUE(gtk);
    ASSERT_TRUE(d.desktop.waitForFocusedField(QStringLiteral("write to the team")));
    const auto caret = QCoro::waitFor(d.locator->caretRect());
    ASSERT_TRUE(caret);

    for (bool compositor : {false, true}) {
        SCOPED_TRACE(compositor ? "compositor" : "no compositor");
        QProcess xcompmgr;
        if (compositor) {
            xcompmgr.start(QStringLiteral("xcompmgr"), {});
            ASSERT_TRUE(QTest::qWaitFor([&] { return d.windows.compositorActive(); }, 5000));
        } else {
            ASSERT_FALSE(d.windows.compositorActive());
        }
        InputHUDWindowController::Options options;
        options.opaque = !d.windows.compositorActive();
        const QString tag = compositor ? QStringLiteral("-composited") : QStringLiteral("-opaque");

        // With the animations on, the finished capsule stands upright at its own size (a HUD
        // of its own whose results stay up, so that no reset ends them before they are seen).
        {
            InputHUDWindowController::Options held = options;
            held.resetDelay = std::chrono::minutes(1);
            InputHUDWindowController animated(d.machine, d.caret(), [&] { return &d.engine; }, held);
            QCoreApplication::processEvents();
            for (const auto &[finished, name] : {std::pair{InputState::completed(), "hud-done-animated"},
                                                 std::pair{InputState::error(QStringLiteral("x")), "hud-error-animated"}}) {
                d.machine.publish(InputState::processing(), InputTrigger::text);
                ASSERT_TRUE(QTest::qWaitFor([&] {
                    return animated.isPanelVisible() && animated.window().window()->isExposed()
                           && animated.window().window()->findChild<QQuickItem *>("stateSymbol");
                }, 5000));
                QQuickWindow *panel = animated.window().window();
                QQuickItem *symbol = panel->findChild<QQuickItem *>("stateSymbol");
                QQuickItem *badge = panel->findChild<QQuickItem *>("stateBadge");
                ASSERT_TRUE(QTest::qWaitFor([&] { return symbol->rotation() > 60 && symbol->rotation() < 300; }, 3000));
                d.machine.publish(finished, InputTrigger::text);
                EXPECT_TRUE(QTest::qWaitFor([&] {
                    return std::abs(symbol->rotation()) < 0.01 && std::abs(badge->scale() - 1.0) < 0.001;
                }, 2000)) << symbol->rotation() << " " << badge->scale();
                QTest::qWait(250); // let it draw
                ASSERT_TRUE(animated.isPanelVisible());
                saveShot(panel->geometry(), QString::fromLatin1(name) + tag);
            }
            d.machine.publish(InputState::idle(), std::nullopt);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !animated.isPanelVisible(); }, 4000));
        }

        options.resetDelay = std::chrono::milliseconds(2000);
        InputHUDWindowController hud(d.machine, d.caret(), [&] { return &d.engine; }, options);
        hud.viewModel().setAnimated(false);
        QCoreApplication::processEvents();

        const QRect under(qRound(caret->x()) + 10, qRound(caret->bottom()) - 28 - 60, 200, 60);
        QTest::qWait(150); // a compositor that just started has redrawn the screen
        const QImage before = screenArea(under);
        d.machine.publish(InputState::listening(), InputTrigger::text);
        ASSERT_TRUE(QTest::qWaitFor([&] { return hud.isPanelVisible() && hud.window().window()->isExposed(); }, 5000));
        QQuickWindow *panel = hud.window().window();
        EXPECT_EQ(hud.window().frame().topLeft(), under.topLeft());
        EXPECT_TRUE(overrideRedirect(panel->winId()));
        QTest::qWait(200); // let it draw
        EXPECT_EQ(activeWindow(), gtk->windowId()) << "the field keeps the keyboard";
        EXPECT_TRUE(gtk->state().value("active").toBool());
        saveShot(panel->geometry(), QStringLiteral("hud-listening") + tag);
        // The corners show what is below, not black.
        const QImage shown = screenArea(hud.window().frame());
        const QRgb below = before.pixel(1, 1), corner = shown.pixel(1, 1);
        EXPECT_LE(std::abs(qRed(below) - qRed(corner)) + std::abs(qGreen(below) - qGreen(corner))
                      + std::abs(qBlue(below) - qBlue(corner)), 40)
            << std::hex << below << " " << corner;

        struct Look {
            InputState state;
            std::optional<InputTrigger> trigger;
            const char *name;
            QString transcript;
        };
        const QList<Look> looks = {
            {InputState::listeningVoice(), InputTrigger::voice, "hud-voice", {}},
            {InputState::listeningVoice(), InputTrigger::voice, "hud-voice-transcript",
             QStringLiteral("please write a short note to the team about the friday release")},
            {InputState::recordingVideo(), InputTrigger::video, "hud-video-recording", {}},
            {InputState::processing(), InputTrigger::video, "hud-video-processing", {}},
            {InputState::processing(), InputTrigger::autoReply, "hud-auto-reply", {}},
            {InputState::processing(), InputTrigger::text, "hud-thinking", {}},
            {InputState::completed(), InputTrigger::text, "hud-done", {}},
            {InputState::error(QStringLiteral("details")), InputTrigger::text, "hud-error", {}},
        };
        for (const Look &look : looks) {
            d.machine.setTranscript(look.transcript);
            d.machine.publish(look.state, look.trigger);
            QTest::qWait(250);
            ASSERT_TRUE(hud.isPanelVisible()) << look.name;
            const QRect frame = panel->geometry();
            EXPECT_TRUE(QGuiApplication::primaryScreen()->geometry().contains(frame)) << look.name;
            saveShot(frame, QString::fromLatin1(look.name) + tag);
        }
        // The error state returns to idle by itself and the panel goes.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !hud.isPanelVisible(); }, 4000));
        EXPECT_TRUE(d.machine.state.is(InputState::Kind::idle));

        d.machine.setTranscript(QString());
        if (compositor) {
            xcompmgr.terminate();
            xcompmgr.waitForFinished(3000);
        }
    }
}

TEST(ShellDesktop, FloatingPromptTakesTypingAndHandsItToThePreviousWindow)
{
    OverlayDesktop d;
    ASSERT_TRUE(d.start());
    auto gtk = DesktopFixture::start(DesktopFixture::Kind::gtk, {"--entry", "reply here"});
    ASSERT_TRUE(gtk);
    ASSERT_TRUE(d.desktop.waitForFocusedField(QStringLiteral("reply here")));
    for (bool compositor : {false, true}) {
        QProcess xcompmgr;
        if (compositor) {
            xcompmgr.start(QStringLiteral("xcompmgr"), {});
            ASSERT_TRUE(QTest::qWaitFor([&] { return d.windows.compositorActive(); }, 5000));
        }
        for (bool english : {true, false}) {
            SCOPED_TRACE(std::string(english ? "en" : "zh") + (compositor ? " composited" : " opaque"));
            const QString tag = QString::fromLatin1(english ? "-en" : "-zh")
                                + QString::fromLatin1(compositor ? "-composited" : "");
            ASSERT_TRUE(QTest::qWaitFor([&] { return activeWindow() == gtk->windowId(); }, 5000));
            FloatingInputWindowController::Options options;
            options.opaque = !d.windows.compositorActive();
            FloatingInputWindowController prompt(d.machine, [english] { return english; }, d.caret(), d.windows,
                                                 [&] { return &d.engine; }, options);
            d.machine.submitted.clear();
            QCoro::waitFor(prompt.show());
            ASSERT_TRUE(QTest::qWaitFor([&] { return prompt.isVisible() && prompt.window().window()->isActive(); }, 5000))
                << "active " << activeWindow();
            EXPECT_EQ(prompt.previousWindow(), gtk->windowId());
            QTest::qWait(150);
            const QRect frame = prompt.window().frame();
            EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(frame));
            saveShot(prompt.window().window()->geometry(), QStringLiteral("prompt") + tag);

            // On every workspace: switching to another one leaves it on screen.
            const quint64 panel = prompt.window().window()->winId();
            EXPECT_EQ(runOutput(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(panel),
                                                          QStringLiteral("_NET_WM_DESKTOP")})
                          .trimmed(),
                      QStringLiteral("_NET_WM_DESKTOP(CARDINAL) = 4294967295"));
            ASSERT_TRUE(DesktopFixture::run(QStringLiteral("xdotool"), {"set_desktop", "1"}));
            EXPECT_TRUE(QTest::qWaitFor([&] {
                return runOutput(QStringLiteral("xdotool"), {QStringLiteral("get_desktop")}).trimmed() == u"1";
            }, 5000));
            EXPECT_TRUE(runOutput(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(panel)})
                            .contains(QStringLiteral("IsViewable")));
            ASSERT_TRUE(DesktopFixture::run(QStringLiteral("xdotool"), {"set_desktop", "0"}));
            ASSERT_TRUE(QTest::qWaitFor([&] {
                return runOutput(QStringLiteral("xdotool"), {QStringLiteral("get_desktop")}).trimmed() == u"0";
            }, 5000));
            prompt.window().window()->requestActivate();
            ASSERT_TRUE(QTest::qWaitFor([&] { return prompt.window().window()->isActive(); }, 5000));

            ASSERT_TRUE(DesktopFixture::run(QStringLiteral("xdotool"), {"type", "--delay", "30", "draft a reply"}));
            ASSERT_TRUE(QTest::qWaitFor([&] { return prompt.model().text() == QStringLiteral("draft a reply"); }, 5000))
                << prompt.model().text().toStdString();
            QTest::qWait(300); // let it draw
            saveShot(prompt.window().window()->geometry(), QStringLiteral("prompt-typed") + tag);
            ASSERT_TRUE(DesktopFixture::run(QStringLiteral("xdotool"), {"key", "Return"}));
            ASSERT_TRUE(QTest::qWaitFor([&] { return !d.machine.submitted.isEmpty(); }, 5000));
            EXPECT_EQ(d.machine.submitted, QStringList{"draft a reply"});
            EXPECT_FALSE(prompt.isVisible());
            EXPECT_TRUE(QTest::qWaitFor([&] { return activeWindow() == gtk->windowId(); }, 5000))
                << "the previous window has the keyboard again";
            EXPECT_EQ(gtk->text("entry"), "reply here") << "nothing typed into the field itself";
        }
        if (compositor) {
            xcompmgr.terminate();
            xcompmgr.waitForFinished(3000);
        }
    }
}

TEST(ShellDesktop, HotkeysNoticeShowsWithoutTakingTheFocus)
{
    OverlayDesktop d;
    auto gtk = DesktopFixture::start(DesktopFixture::Kind::gtk, {"--entry", "notice"});
    ASSERT_TRUE(gtk);
    for (bool compositor : {false, true}) {
        SCOPED_TRACE(compositor ? "compositor" : "no compositor");
        QProcess xcompmgr;
        if (compositor) {
            xcompmgr.start(QStringLiteral("xcompmgr"), {});
            ASSERT_TRUE(QTest::qWaitFor([&] { return d.windows.compositorActive(); }, 5000));
        }
        QTest::qWait(150); // a compositor that just started has redrawn the screen
        HotkeyStatusHUDWindowController::Options options;
        options.opaque = !d.windows.compositorActive();
        // Long enough for the first fade-in, which waits for the window's first frame.
        options.hold = std::chrono::milliseconds(3000);
        HotkeyStatusHUDWindowController notice([&] { return &d.engine; }, options);
        for (bool enabled : {false, true}) {
            notice.show(enabled);
            ASSERT_TRUE(QTest::qWaitFor([&] { return notice.isVisible() && notice.window().window()->isExposed(); }, 5000));
            auto *content = notice.window().window()->findChild<QQuickItem *>("noticeContent");
            ASSERT_TRUE(content);
            ASSERT_TRUE(QTest::qWaitFor([&] { return content->opacity() > 0.99; }, 3000)) << "faded in";
            QTest::qWait(100); // let it draw
            EXPECT_TRUE(overrideRedirect(notice.window().window()->winId()));
            EXPECT_EQ(activeWindow(), gtk->windowId());
            saveShot(notice.window().window()->geometry(),
                     QString::fromLatin1(enabled ? "notice-enabled" : "notice-disabled")
                         + QString::fromLatin1(compositor ? "-composited" : "-opaque"));
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return !notice.isVisible(); }, 6000));
        if (compositor) {
            xcompmgr.terminate();
            xcompmgr.waitForFinished(3000);
        }
    }
}

// The real executable driven by its hotkeys: the text hotkey in a GTK field shows the HUD at
// the caret without taking the focus, the loopback provider's answer replaces the request and
// the HUD is gone after the hold; toggling all hotkeys shows the notice; the floating-prompt
// hotkey opens the prompt, whose text is answered into the field.
TEST(ShellDesktop, HotkeysDriveTheRealApplication)
{
    LoopbackServer server;
    server.on("POST", "/pollinations/v1/chat/completions", Reply::chat(QStringLiteral("ANSWER")));
    AppProcess app;
    app.storeSettings([&](AppSettings &s) {
        s.enableCustomPollinations = true;
        s.pollinationsBaseURL = server.url(QStringLiteral("/pollinations"));
        s.screenshotMode = QStringLiteral("none");
    });
    QProcess *tessaryn = app.launch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return visibleWindowsOf(tessaryn->processId()).size() == 1; }, 10000))
        << AppProcess::output(tessaryn).toStdString();
    auto gtk = DesktopFixture::start(DesktopFixture::Kind::gtk, {"--view", "", "--focus", "view"});
    ASSERT_TRUE(gtk);
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeWindow() == gtk->windowId(); }, 5000));
    RealDesktop desktop;
    ASSERT_TRUE(desktop.start());
    ASSERT_TRUE(desktop.waitForFocusedField(QString()));
    CursorLocator locator(desktop.accessibility);
    const auto caret = QCoro::waitFor(locator.caretRect());
    ASSERT_TRUE(caret);
    Typist typist;
    ASSERT_TRUE(typist);
    const auto windows = [&] { return visibleWindowsOf(tessaryn->processId()); };
    const auto superAltShift = [&](KeySym key) { typist.chord({0xffeb /* Super_L */, 0xffe9 /* Alt_L */, 0xffe1 /* Shift_L */, key}); };

    const QStringList baseline = windows();
    superAltShift('l');
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows().size() == 2; }, 5000)) << AppProcess::output(tessaryn).toStdString();
    QStringList shown = windows();
    for (const QString &id : baseline)
        shown.removeAll(id);
    ASSERT_EQ(shown.size(), 1);
    const QString hudId = shown.first();
    const QString info = runOutput(QStringLiteral("xwininfo"), {QStringLiteral("-id"), hudId});
    const QRegularExpression corner(QStringLiteral("Absolute upper-left X:\\s+(-?\\d+)"));
    const auto x = corner.match(info);
    ASSERT_TRUE(x.hasMatch()) << info.toStdString();
    EXPECT_NEAR(x.captured(1).toInt(), caret->x() + 10, 2) << "10 px right of the caret";
    EXPECT_EQ(activeWindow(), gtk->windowId()) << "the field keeps the keyboard";
    for (KeySym k : {KeySym('h'), KeySym('i')})
        typist.chord({k});
    ASSERT_TRUE(gtk->waitForState([](const QJsonObject &s) { return s.value("view").toString() == "hi"; }));
    superAltShift('l');
    EXPECT_TRUE(gtk->waitForState([](const QJsonObject &s) { return s.value("view").toString() == "ANSWER"; }, 10000))
        << gtk->text("view").toStdString() << AppProcess::output(tessaryn).toStdString();
    EXPECT_EQ(windows().size(), 2) << "the result stays on screen for the hold";
    EXPECT_TRUE(QTest::qWaitFor([&] { return windows().size() == 1; }, 6000)) << "gone after the hold";

    // All hotkeys off and on: the notice each time.
    superAltShift('k');
    EXPECT_TRUE(QTest::qWaitFor([&] { return windows().size() == 2; }, 5000));
    saveShot(QGuiApplication::primaryScreen()->geometry(), QStringLiteral("app-hotkeys-disabled"));
    superAltShift('k');
    EXPECT_TRUE(QTest::qWaitFor([&] { return windows().size() == 1; }, 6000));

    // The floating prompt takes typing and the answer lands in the field.
    gtk->activate();
    superAltShift('p');
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows().size() == 2 && activeWindow() != gtk->windowId(); }, 5000));
    saveShot(QGuiApplication::primaryScreen()->geometry(), QStringLiteral("app-floating-prompt"));
    for (KeySym k : {KeySym('y'), KeySym('o')})
        typist.chord({k});
    typist.chord({0xff0d /* Return */});
    EXPECT_TRUE(QTest::qWaitFor([&] { return activeWindow() == gtk->windowId(); }, 5000));
    EXPECT_TRUE(gtk->waitForState([](const QJsonObject &s) { return s.value("view").toString() == "ANSWERANSWER"; }, 10000))
        << gtk->text("view").toStdString() << AppProcess::output(tessaryn).toStdString();
}



// Without a display (none named, or one that is not there) one line says that an X11 session is
// needed and which display was tried, and the start ends with status 1.
TEST(ShellDesktop, WithoutADisplayOneLineSaysWhyAndTheStartEnds)
{
    struct Row {
        const char *name;
        std::optional<QString> display;
        QString line;
    };
    const Row rows[] = {
        {"no DISPLAY", std::nullopt, QStringLiteral("Tessaryn needs an X11 session: no display is set (DISPLAY is empty)")},
        {"a display that is not there", QStringLiteral(":4711"),
         QStringLiteral("Tessaryn needs an X11 session: the display \":4711\" cannot be opened")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        AppProcess app;
        if (row.display)
            app.setEnvironment(QStringLiteral("DISPLAY"), *row.display);
        else
            app.unsetEnvironment(QStringLiteral("DISPLAY"));
        QProcess *tessaryn = app.launch();
        ASSERT_TRUE(tessaryn->waitForFinished(10000));
        EXPECT_EQ(tessaryn->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(tessaryn->exitCode(), 1);
        EXPECT_EQ(AppProcess::output(tessaryn).trimmed().toStdString(), row.line.toStdString()) << "one line";
    }
}

// Copies started at the same instant: one runs, the others bring its dashboard forward and end.
// A copy that is busy (stopped for 3 s) keeps its socket: a start meanwhile waits for its
// answer instead of taking its place.
TEST(ShellDesktop, OneCopyRunsWhateverTheTimingOfTheStarts)
{
    AppProcess app;
    QList<QProcess *> copies;
    for (int i = 0; i < 3; ++i)
        copies.append(app.launch());
    const auto running = [&] {
        return std::count_if(copies.begin(), copies.end(), [](QProcess *p) { return p->state() == QProcess::Running; });
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return running() == 1; }, 20000)) << running() << " copies run";
    QProcess *first = *std::find_if(copies.begin(), copies.end(), [](QProcess *p) { return p->state() == QProcess::Running; });
    for (QProcess *copy : copies) {
        if (copy == first)
            continue;
        EXPECT_EQ(copy->exitCode(), 0);
        EXPECT_TRUE(AppProcess::output(copy).contains(QStringLiteral("already running")));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !visibleWindowsOf(first->processId()).isEmpty(); }, 10000));
    EXPECT_EQ(QTest::qWaitFor([&] { return running() != 1; }, 1000), false) << "the copy that won runs on";

    const QString socket = SingleInstance::socketPath();
    ASSERT_TRUE(QFileInfo::exists(socket)) << socket.toStdString();
    ::kill(pid_t(first->processId()), SIGSTOP);
    QProcess *later = app.launch();
    // Busy for 3 s: the later start waits for it meanwhile.
    EXPECT_FALSE(QTest::qWaitFor([&] { return later->state() != QProcess::Running; }, 3000))
        << AppProcess::output(later).toStdString();
    EXPECT_TRUE(QFileInfo::exists(socket)) << "the busy copy's socket stays";
    ::kill(pid_t(first->processId()), SIGCONT);
    ASSERT_TRUE(later->waitForFinished(10000));
    EXPECT_EQ(later->exitCode(), 0);
    EXPECT_TRUE(AppProcess::output(later).contains(QStringLiteral("already running")));
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_TRUE(QFileInfo::exists(socket));
}

namespace {

// A session bus of the test's own, with nothing that can be started on demand on it.
class PrivateBus {
public:
    bool start()
    {
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=)" + QFile::encodeName(m_dir.path()) + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");
        file.close();
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForReadyRead(5000))
            return false;
        address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        return !address.isEmpty();
    }
    ~PrivateBus()
    {
        m_daemon.terminate();
        m_daemon.waitForFinished(3000);
    }
    QString address;

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
};

} // namespace

// A Secret Service that takes the calls and never answers: the dashboard opens without waiting
// for it, the reads are given up at their time-out, and when the bus at last answers the
// pending calls (the service goes away), nothing of the given-up reads is reached: Tessaryn
// runs on, answers a second launch and ends normally.
TEST(ShellDesktop, ASecretServiceThatNeverAnswersNeitherHoldsUpNorEndsTheApplication)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.start());
    QProcess secrets;
    QProcessEnvironment secretsEnvironment = QProcessEnvironment::systemEnvironment();
    secretsEnvironment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address);
    secrets.setProcessEnvironment(secretsEnvironment);
    secrets.setProcessChannelMode(QProcess::MergedChannels);
    secrets.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(TESSARYN_DESKTOP_FIXTURES "/silent_secret_service.py")});
    QString secretsLog;
    ASSERT_TRUE(QTest::qWaitFor([&] { secretsLog += QString::fromUtf8(secrets.readAll()); return secretsLog.contains("READY"); }, 10000))
        << secretsLog.toStdString();

    AppProcess app;
    app.setEnvironment(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address);
    QElapsedTimer clock;
    clock.start();
    QProcess *tessaryn = app.launch();
    QString log;
    const auto logged = [&](const char *text) {
        log += AppProcess::output(tessaryn);
        return log.contains(QLatin1String(text));
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !visibleWindowsOf(tessaryn->processId()).isEmpty(); }, 8000))
        << log.toStdString() << AppProcess::output(tessaryn).toStdString();
    EXPECT_LT(clock.elapsed(), SecretServiceCredentialStore::defaultJobTimeout.count())
        << "the window does not wait for the store";
    ASSERT_TRUE(QTest::qWaitFor([&] { secretsLog += QString::fromUtf8(secrets.readAll()); return secretsLog.contains("CALL"); }, 5000))
        << secretsLog.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return logged("Secure credential store unavailable"); }, 15000)) << log.toStdString();

    // The service goes: the bus answers every call it held, long after they were given up.
    secrets.terminate();
    ASSERT_TRUE(secrets.waitForFinished(5000));
    QProcess *second = app.launch();
    ASSERT_TRUE(second->waitForFinished(10000));
    EXPECT_TRUE(AppProcess::output(second).contains(QStringLiteral("already running")));
    EXPECT_EQ(tessaryn->state(), QProcess::Running) << log.toStdString();
    tessaryn->terminate();
    ASSERT_TRUE(tessaryn->waitForFinished(5000));
    EXPECT_EQ(tessaryn->exitStatus(), QProcess::NormalExit) << log.toStdString();
    EXPECT_EQ(tessaryn->exitCode(), 0);
}

namespace {

// The desktop portal's settings, as far as the colour scheme goes: Read answers the value in a
// variant inside a variant, as the portal does; change() sends SettingChanged.
class FakeSettingsPortal : public QDBusVirtualObject {
public:
    uint scheme = 0;

    bool publish()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        return bus.registerVirtualObject(path, this) && bus.registerService(service);
    }
    ~FakeSettingsPortal() override
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterService(service);
        bus.unregisterObject(path);
    }
    void change(uint value)
    {
        scheme = value;
        QDBusMessage signal = QDBusMessage::createSignal(path, interface, QStringLiteral("SettingChanged"));
        signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
               << QVariant::fromValue(QDBusVariant(scheme));
        QDBusConnection::sessionBus().send(signal);
    }
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() != interface || message.member() != QLatin1String("Read"))
            return false;
        const QVariant inner = QVariant::fromValue(QDBusVariant(scheme));
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(inner))));
        return true;
    }

private:
    const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
    const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
    const QString interface = QStringLiteral("org.freedesktop.portal.Settings");
};

} // namespace

// The desktop portal's colour scheme decides dark or light, and a change of it is followed; with
// no preference the palette decides (light on this session).
TEST(ShellDesktop, TheColourSchemeFollowsTheDesktopPortal)
{
    const bool paletteDark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    FakeSettingsPortal portal;
    portal.scheme = paletteDark ? 2 : 1; // the opposite of the palette
    ASSERT_TRUE(portal.publish());
    DesktopColorScheme scheme;
    EXPECT_TRUE(QTest::qWaitFor([&] { return scheme.isDark() != paletteDark; }, 5000)) << "the portal's answer";
    QSignalSpy changed(&scheme, &DesktopColorScheme::changed);
    portal.change(paletteDark ? 1 : 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return scheme.isDark() == paletteDark; }, 5000)) << "the portal's change";
    EXPECT_EQ(changed.count(), 1);
    portal.change(portal.scheme == 1 ? 2 : 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scheme.isDark() != paletteDark; }, 5000));
    portal.change(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return scheme.isDark() == paletteDark; }, 5000)) << "no preference: the palette";
}
