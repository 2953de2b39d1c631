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

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(Tessaryn_LookPlugin)
Q_IMPORT_QML_PLUGIN(Tessaryn_DashboardPlugin)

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
} // namespace

int main(int argc, char *argv[])
{
    // Global hotkeys, synthesized keys and window placement need X11 (XWayland included).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    // Qt Quick's software renderer: the windows are small and flat, and it keeps a GL stack
    // (tens of MiB on a machine without a GPU) out of the process.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessaryn"));
    QApplication::setApplicationVersion(QStringLiteral(TESSARYN_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);

    if (SingleInstance::notifyRunning()) {
        Log::line(QStringLiteral("[App] Tessaryn is already running: its dashboard was brought forward"));
        return 0;
    }
    SingleInstance instance;
    instance.listen();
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
    QCoro::waitFor(credentials.load());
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
