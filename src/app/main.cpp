#include "app/AppDelegate.h"
#include "app/AppState.h"
#include "app/SingleInstance.h"
#include "app/SpeechSetup.h"
#include "model/Log.h"
#include "platform/atspi/AtspiAccessibility.h"
#include "platform/ime/DBusInputMethodProbe.h"
#include "platform/keychain/SecretServiceCredentialStore.h"
#include "platform/qt/QtClipboard.h"
#include "platform/x11/X11GlobalKeyboard.h"
#include "platform/x11/X11KeySynthesizer.h"
#include "platform/x11/X11ScreenCapture.h"
#include "platform/x11/X11WindowActivator.h"
#include "platform/x11/X11Workspace.h"

#include <QApplication>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QtQml/qqmlextensionplugin.h>

#include <QCoroTask>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(Tessaryn_LookPlugin)
Q_IMPORT_QML_PLUGIN(Tessaryn_DashboardPlugin)
Q_IMPORT_QML_PLUGIN(Tessaryn_OverlaysPlugin)

using namespace tessaryn;

namespace {
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] auto written = ::write(signalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT (log-out, Ctrl+C) end the run the way "Quit" does.
void quitOnSignals(QCoreApplication &app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char byte;
        [[maybe_unused]] auto got = ::read(signalPipe[0], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}
// Why no X server can be reached, or nothing when the display opens. Global hotkeys,
// synthesized keys and window placement need X11 (XWayland included).
std::optional<QString> x11Problem()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb"))
        return std::nullopt; // a platform asked for explicitly is Qt's to check
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        return QStringLiteral("Tessaryn needs an X11 session: no display is set (DISPLAY is empty)");
    xcb_connection_t *connection = xcb_connect(display.constData(), nullptr);
    const bool failed = xcb_connection_has_error(connection) != 0;
    xcb_disconnect(connection);
    if (failed)
        return QStringLiteral("Tessaryn needs an X11 session: the display \"%1\" cannot be opened")
            .arg(QString::fromLocal8Bit(display));
    return std::nullopt;
}
} // namespace

int main(int argc, char *argv[])
{
    if (const auto problem = x11Problem()) {
        std::fprintf(stderr, "%s\n", problem->toLocal8Bit().constData());
        return 1;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    // Qt Quick's software renderer: the windows are small and flat, and it keeps a GL stack
    // (tens of MiB on a machine without a GPU) out of the process.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessaryn"));
    QApplication::setApplicationVersion(QStringLiteral(TESSARYN_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstance instance;
    switch (instance.start()) {
    case SingleInstance::Start::running:
        Log::line(QStringLiteral("[App] Tessaryn is already running: its dashboard was brought forward"));
        return 0;
    case SingleInstance::Start::notAnswering:
        Log::line(QStringLiteral("[App] Tessaryn is already running, but ") + instance.problem());
        return 1;
    case SingleInstance::Start::unguarded:
        Log::line(QStringLiteral("[App] Cannot tell whether Tessaryn is already running (") + instance.problem()
                  + QStringLiteral("): starting anyway"));
        break;
    case SingleInstance::Start::first:
        if (!instance.problem().isEmpty())
            Log::line(QStringLiteral("[App] ") + instance.problem());
        break;
    }
    quitOnSignals(app);

    X11Workspace workspace;
    X11KeySynthesizer keys(&workspace);
    QtClipboard clipboard;
    X11ScreenCapture screen;
    AtspiAccessibility accessibility(AtspiTimings{}, [&workspace]() -> std::optional<qint64> {
        const auto front = workspace.frontmostApplication();
        return front ? std::optional<qint64>(front->processIdentifier) : std::nullopt;
    });
    if (!QCoro::waitFor(accessibility.start()))
        Log::line(QStringLiteral("[App] No accessibility bus: text is read through the clipboard"));
    X11GlobalKeyboard keyboard;
    DBusInputMethodProbe inputMethods;
    SecretServiceCredentialStore credentials;
    // The keys arrive when the store answers; the start does not wait for them.
    QCoro::Task<> credentialsLoading = credentials.load();
    X11WindowActivator windows;

    AppPlatform platform{accessibility, workspace, clipboard, keys, screen, keyboard,
                         inputMethods, credentials, windows, createSpeechEngine()};
    platform.opaqueOverlays = !windows.compositorActive();
    platform.animatedOverlays = qEnvironmentVariableIsEmpty("TESSARYN_STILL_OVERLAYS");

    AppDelegate delegate(platform);
    QObject::connect(&instance, &SingleInstance::activationRequested, &delegate,
                     &AppDelegate::openDashboard);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate,
                     &AppDelegate::applicationWillTerminate);
    delegate.applicationDidFinishLaunching();
    return app.exec();
}
