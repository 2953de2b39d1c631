// The dashboard's costs on the software renderer: time from opening to the first frame,
// resident memory while open, and the share of one CPU the starfield takes while the window
// is open and idle (breathing versus still). Prints the figures; asserts nothing.
// Run it on an X session (scripts/desktop-session build/bench/bench_dashboard_bench) or
// offscreen (QT_QPA_PLATFORM=offscreen).
#include "dashboard/DashboardWindowController.h"
#include "model/StorageManager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <ctime>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(Tessaryn_LookPlugin)
Q_IMPORT_QML_PLUGIN(Tessaryn_DashboardPlugin)

using namespace tessaryn;

namespace {

double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Share of one CPU used while the event loop runs for `seconds`.
double cpuShare(double seconds)
{
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(int(seconds * 1000));
    return (cpuSeconds() - cpu0) / (double(wall.nsecsElapsed()) / 1e9);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8() + "/config");
    qputenv("XDG_DATA_HOME", home.path().toUtf8() + "/data");
    QApplication app(argc, argv);

    StorageManager storage;
    QQmlEngine engine;
    DashboardWindowController controller(engine, DashboardContext{&storage});

    const double rssBefore = residentMiB();
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer timer;
        timer.start();
        bool framed = false;
        QObject::connect(&controller, &DashboardWindowController::windowCreated, &app, [&](QQuickWindow *w) {
            QObject::connect(w, &QQuickWindow::frameSwapped, &app, [&] { framed = true; }, Qt::SingleShotConnection);
        }, Qt::SingleShotConnection);
        controller.show();
        if (!QTest::qWaitFor([&] { return framed; }, 10000))
            std::printf("no frame within 10 s\n");
        std::printf("open to first frame (%s): %.1f ms\n", round == 0 ? "first, QML compiled and cached" : "again",
                    double(timer.nsecsElapsed()) / 1e6);
        if (round < 2) {
            controller.window()->close();
            QTest::qWait(200);
        }
    }
    QTest::qWait(500);
    std::printf("resident memory while open: %.1f MiB (%.1f MiB more than before the window)\n", residentMiB(),
                residentMiB() - rssBefore);

    const double breathing = cpuShare(5.0);
    controller.model()->setAnimationsEnabled(false);
    QTest::qWait(200);
    const double still = cpuShare(5.0);
    std::printf("CPU while open and idle: %.1f %% with the starfield breathing, %.1f %% still\n", breathing * 100,
                still * 100);
    return 0;
}
