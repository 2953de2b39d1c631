// The application on the desktop session (run it inside scripts/desktop-session), measured from
// outside the real executable, several fresh starts each:
//   - from start to the tray item registered with the StatusNotifier watcher, with no history
//     file and with 20, 10,000 and 50,000 stored entries, the kinds in turn within each round,
//   - resident memory once idle after each of those starts, dashboard closed, beside a floor
//     started in the same round: a do-nothing Qt tray with a Qt Quick window shown and hidden
//     (this executable with --floor),
//   - from the text hotkey press to the HUD window mapped, the first press and a later one,
//   - resident memory after one interaction, the HUD shown and gone.
// Prints median and spread; asserts nothing.
#include "Samples.h"

#include "model/AppPaths.h"
#include "model/AppSettings.h"
#include "model/HistoryEntry.h"
#include "model/StorageManager.h"
#include "model/StoredJson.h"
#include "support/LoopbackServer.h"
#include "support/SniWatcher.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QQuickWindow>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdio>
#include <map>

using namespace tessaryn;
using namespace tessaryn::test;
using tessaryn::bench::Samples;

namespace {

// The executable under test: this build's, or another one (an earlier build, to compare)
// named by TESSARYN_BENCH_EXECUTABLE.
QString executable()
{
    const QString other = qEnvironmentVariable("TESSARYN_BENCH_EXECUTABLE");
    return other.isEmpty() ? QStringLiteral(TESSARYN_EXECUTABLE) : other;
}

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

// Waits for an override-redirect top-level to be mapped (or any to be unmapped); milliseconds
// since `since`, or -1.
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

// A stored history of `count` entries of a usual size.
void writeHistory(const QString &dataHome, int count)
{
    if (count == 0)
        return;
    QList<HistoryEntry> entries;
    entries.reserve(count);
    for (int i = 0; i < count; ++i) {
        HistoryEntry e;
        e.id = QUuid::createUuid();
        e.timestamp = StoredDate{780000000.0 - i * 60};
        e.appBundleID = QStringLiteral("org.gnome.TextEditor");
        e.appName = QStringLiteral("Text Editor");
        e.windowTitle = QStringLiteral("notes-%1.txt").arg(i % 50);
        e.inputText = QStringLiteral("rewrite this paragraph in a friendlier tone, request number %1").arg(i);
        e.outputText = QString(400, QLatin1Char('x')) + QString::number(i);
        entries.append(e);
    }
    const QString folder = dataHome + QStringLiteral("/Tessaryn");
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/history.json"));
    file.open(QIODevice::WriteOnly);
    file.write(StoredJson::compact(HistoryEntry::listToJson(entries)));
}

struct Start {
    QTemporaryDir home;
    QString data() const { return home.path() + QStringLiteral("/data"); }
    QString config() const { return home.path() + QStringLiteral("/config"); }
};

// Fresh settings that send the model requests to the loopback server.
void prepare(const Start &start, const LoopbackServer &server, int historyEntries)
{
    qputenv("XDG_CONFIG_HOME", start.config().toUtf8());
    qputenv("XDG_DATA_HOME", start.data().toUtf8());
    StorageManager storage;
    storage.update([&](AppSettings &s) {
        s.enableCustomPollinations = true;
        s.pollinationsBaseURL = server.url(QStringLiteral("/pollinations"));
        s.screenshotMode = QStringLiteral("none");
    });
    storage.saveSettings();
    writeHistory(start.data(), historyEntries);
}

// Closes the first window the process shows (the dashboard at a first start) as a user does.
void closeDashboard(qint64 pid)
{
    const QString windows = run(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--pid", QString::number(pid)});
    if (!windows.isEmpty())
        run(QStringLiteral("xdotool"), {"windowactivate", "--sync", windows.split('\n').first(), "key", "alt+F4"});
}

int floorMain(int argc, char **argv)
{
    // Qt Quick drawn as the application draws it.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QPixmap icon(22, 22);
    icon.fill(Qt::darkCyan);
    QSystemTrayIcon tray{QIcon(icon)};
    tray.show();
    QQuickWindow window;
    window.resize(200, 100);
    window.show();
    QTimer::singleShot(300, &window, [&] { window.hide(); });
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--floor")
        return floorMain(argc, argv);
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? QByteArray(argv[1]).toInt() : 5;
    LoopbackServer server;
    server.setCompressReplies(false);
    server.on("POST", "/pollinations/v1/chat/completions", Reply::chat(QStringLiteral("ANSWER")));
    SniWatcher watcher;
    if (!watcher.publish()) {
        std::fprintf(stderr, "cannot publish a StatusNotifier watcher\n");
        return 1;
    }
    Display *d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "no X display (run inside scripts/desktop-session)\n");
        return 1;
    }
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);

    const std::vector<int> historySizes = {0, 20, 10000, 50000};
    std::map<int, Samples> startMs, idleMiB;
    Samples floorMiB, firstHud, laterHud, afterInteractionMiB;
    const QByteArray originalConfig = qgetenv("XDG_CONFIG_HOME"), originalData = qgetenv("XDG_DATA_HOME");

    for (int round = 0; round < rounds; ++round) {
        // The floor, in the same round as the starts it is set beside.
        {
            QProcess floor;
            floor.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--floor")});
            floor.waitForStarted();
            QTest::qWait(3500);
            floorMiB.add(residentMiB(floor.processId()));
            floor.kill();
            floor.waitForFinished(3000);
        }
        for (const int entries : historySizes) {
            Start start;
            prepare(start, server, entries);
            watcher.registered.clear();
            QProcess tessaryn;
            QElapsedTimer started;
            started.start();
            tessaryn.start(executable(), {});
            if (!QTest::qWaitFor([&] { return !watcher.registered.isEmpty(); }, 15000)) {
                std::fprintf(stderr, "round %d, %d entries: no tray item\n", round, entries);
                return 1;
            }
            startMs[entries].add(started.nsecsElapsed() / 1e6);
            QTest::qWait(1500);
            closeDashboard(tessaryn.processId());
            QTest::qWait(2000);
            idleMiB[entries].add(residentMiB(tessaryn.processId()));

            if (entries == 0) {
                // Two text interactions in a GTK field: the first press, and a later one.
                QProcess gtk;
                gtk.start(QStringLiteral("/usr/bin/python3"),
                          {QStringLiteral(TESSARYN_DESKTOP_FIXTURES "/gtk_text_window.py"), "--view", "", "--focus", "view"});
                QTest::qWait(2500);
                for (int press = 0; press < 2; ++press) {
                    XSync(d, True);
                    QElapsedTimer pressed;
                    pressed.start();
                    chord(d, {XK_Super_L, XK_Alt_L, XK_Shift_L, XK_l});
                    (press == 0 ? firstHud : laterHud).add(waitForPanel(d, MapNotify, pressed, 3000));
                    chord(d, {XK_h});
                    chord(d, {XK_i});
                    QTest::qWait(300);
                    chord(d, {XK_Super_L, XK_Alt_L, XK_Shift_L, XK_l});
                    QElapsedTimer committed;
                    committed.start();
                    waitForPanel(d, UnmapNotify, committed, 8000);
                    QTest::qWait(1000);
                }
                afterInteractionMiB.add(residentMiB(tessaryn.processId()));
                gtk.kill();
                gtk.waitForFinished(2000);
            }
            tessaryn.terminate();
            tessaryn.waitForFinished(5000);
        }
    }
    XCloseDisplay(d);
    qputenv("XDG_CONFIG_HOME", originalConfig);
    qputenv("XDG_DATA_HOME", originalData);

    std::printf("the real executable, %d fresh starts of each kind in turn; load average %.1f\n", rounds,
                bench::loadAverage());
    for (const int entries : historySizes) {
        const QString label = QStringLiteral("start to tray item, %1 history entries").arg(entries);
        bench::report(qPrintable(label), startMs[entries], "ms", entries == 0 ? "< 400 ms" : "no slower than with 20");
    }
    bench::report("floor: Qt tray, Qt Quick window shown and hidden", floorMiB, "MiB", nullptr);
    for (const int entries : historySizes) {
        const QString label = QStringLiteral("resident memory idle, dashboard closed, %1 entries").arg(entries);
        bench::report(qPrintable(label), idleMiB[entries], "MiB", entries == 0 ? "< 60 MiB" : "as with 20");
    }
    bench::report("text hotkey press to HUD mapped, first press", firstHud, "ms", "< 50 ms");
    bench::report("text hotkey press to HUD mapped, later press", laterHud, "ms", "< 50 ms");
    bench::report("resident memory after one interaction, HUD gone", afterInteractionMiB, "MiB", "< 110 MiB");
    return 0;
}
