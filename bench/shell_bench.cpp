// The application on the desktop session (run it inside scripts/desktop-session):
//   - from start to the tray item registered with the StatusNotifier watcher,
//   - resident memory once idle after start with the dashboard closed,
//   - from the text hotkey press to the HUD window mapped,
//   - resident memory after one interaction, the HUD shown and gone.
// Prints the figures; asserts nothing.
#include "model/AppSettings.h"
#include "model/StorageManager.h"
#include "support/LoopbackServer.h"
#include "support/SniWatcher.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdio>

using namespace tessaryn;
using namespace tessaryn::test;

namespace {

double residentMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

QString run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

void chord(Display *d, std::initializer_list<KeySym> keys)
{
    for (KeySym k : keys)
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, k), True, CurrentTime);
    for (auto it = std::rbegin(keys); it != std::rend(keys); ++it)
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, *it), False, CurrentTime);
    XFlush(d);
}

// Waits for an override-redirect top-level to be mapped (or unmapped); milliseconds, or -1.
double waitForPanel(Display *d, int type, const QElapsedTimer &since, int timeoutMs)
{
    while (since.elapsed() < timeoutMs) {
        while (XPending(d)) {
            XEvent event;
            XNextEvent(d, &event);
            if (type == MapNotify && event.type == MapNotify && event.xmap.override_redirect)
                return since.nsecsElapsed() / 1e6;
            if (type == UnmapNotify && event.type == UnmapNotify)
                return since.nsecsElapsed() / 1e6;
        }
        QTest::qWait(1);
    }
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir home;
    LoopbackServer server;
    server.on("POST", "/pollinations/v1/chat/completions", Reply::chat(QStringLiteral("ANSWER")));
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8() + "/config");
    qputenv("XDG_DATA_HOME", home.path().toUtf8() + "/data");
    {
        StorageManager storage;
        storage.update([&](AppSettings &s) {
            s.enableCustomPollinations = true;
            s.pollinationsBaseURL = server.url(QStringLiteral("/pollinations"));
            s.screenshotMode = QStringLiteral("none");
        });
        storage.saveSettings();
    }
    SniWatcher watcher;
    if (!watcher.publish()) {
        std::fprintf(stderr, "cannot publish a StatusNotifier watcher\n");
        return 1;
    }

    QProcess tessaryn;
    QElapsedTimer started;
    started.start();
    tessaryn.start(QStringLiteral(TESSARYN_EXECUTABLE), {});
    QTest::qWaitFor([&] { return !watcher.registered.isEmpty(); }, 10000);
    std::printf("start to tray item registered: %.1f ms (target < 400 ms)\n", started.nsecsElapsed() / 1e6);

    // Close the dashboard the way a user does, then let it settle.
    QTest::qWait(1500);
    const QString dashboard = run(QStringLiteral("xdotool"),
                                  {"search", "--onlyvisible", "--pid", QString::number(tessaryn.processId())});
    if (!dashboard.isEmpty())
        run(QStringLiteral("xdotool"), {"windowactivate", "--sync", dashboard.split('\n').first(), "key", "alt+F4"});
    QTest::qWait(2000);
    std::printf("resident memory idle, dashboard closed: %.1f MiB (target < 60 MiB)\n",
                residentMiB(tessaryn.processId()));

    // One text interaction in a GTK field.
    QProcess gtk;
    gtk.start(QStringLiteral("/usr/bin/python3"),
              {QStringLiteral(TESSARYN_DESKTOP_FIXTURES "/gtk_text_window.py"), "--view", "", "--focus", "view"});
    QTest::qWait(2500);
    Display *d = XOpenDisplay(nullptr);
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    XSync(d, True);
    QElapsedTimer pressed;
    pressed.start();
    chord(d, {XK_Super_L, XK_Alt_L, XK_Shift_L, XK_l});
    std::printf("text hotkey press to HUD mapped: %.1f ms (target < 50 ms)\n",
                waitForPanel(d, MapNotify, pressed, 3000));
    chord(d, {XK_h});
    chord(d, {XK_i});
    QTest::qWait(300);
    chord(d, {XK_Super_L, XK_Alt_L, XK_Shift_L, XK_l});
    QElapsedTimer committed;
    committed.start();
    waitForPanel(d, UnmapNotify, committed, 8000);
    QTest::qWait(1000);
    std::printf("resident memory after one interaction, HUD gone: %.1f MiB (target < 110 MiB)\n",
                residentMiB(tessaryn.processId()));
    XCloseDisplay(d);
    gtk.kill();
    gtk.waitForFinished(2000);
    tessaryn.terminate();
    tessaryn.waitForFinished(5000);
    return 0;
}
