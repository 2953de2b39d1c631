// The text road of the real executable, measured from outside it on the desktop session (run
// it inside scripts/desktop-session): XTest keys as a user's, a GTK field that stamps its own
// changes with the monotonic clock, and a loopback provider of our own that stamps the first
// and the last byte of every request and of every answer and does not compress.
//   - commit press -> the model request's first byte, without a screenshot (a 600x240 window),
//     with a 1920x1080 window of text (undecorated, so the window is that size), and in a
//     field of 1,000,000 characters;
//   - the answer's last byte -> the answer readable in the field, less the writer's prescribed
//     pauses.
// Beside each round the same session measures its floors: key delivery (an XTest key to the
// field's change), a snapshot of the field through our own accessibility client, a bare
// request of the same bytes to the same server, and our own grab and JPEG of the window.
// Prints median and spread; asserts nothing.
#include "Samples.h"

#include "desktop/DesktopFixture.h"
#include "desktop/RealDesktop.h"
#include "desktop/Typist.h"

#include "engine/ContextCapturer.h"
#include "engine/OutputWriter.h"
#include "model/AppSettings.h"
#include "model/StorageManager.h"
#include "support/SniWatcher.h"

#include <QApplication>
#include <QCoroNetworkReply>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

using namespace tessaryn;
using namespace tessaryn::test;
using tessaryn::bench::Samples;
using Clock = std::chrono::steady_clock;

namespace {

// The executable under test: this build's, or another one (an earlier build, to compare)
// named by TESSARYN_BENCH_EXECUTABLE.
QString executable()
{
    const QString other = qEnvironmentVariable("TESSARYN_BENCH_EXECUTABLE");
    return other.isEmpty() ? QStringLiteral(TESSARYN_EXECUTABLE) : other;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The fixture's stamps are CLOCK_MONOTONIC seconds, as steady_clock is on Linux.
Clock::time_point fromMonotonic(double seconds)
{
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
}

// An HTTP/1.1 server on 127.0.0.1 that answers every POST with one chat answer and keeps, for
// each, when its first byte and its last byte arrived and when the answer was written.
class StampingServer {
public:
    struct Exchange {
        std::string path;
        std::string request; // headers and body as received
        Clock::time_point firstByte, lastByte, answered;
    };

    StampingServer()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_listener, 16);
        socklen_t length = sizeof address;
        getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_accepting = std::thread([this] { accept(); });
    }
    ~StampingServer()
    {
        m_stopping = true;
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        m_accepting.join();
        std::lock_guard lock(m_mutex);
        for (int fd : m_connections)
            ::shutdown(fd, SHUT_RDWR);
        for (std::thread &t : m_serving)
            t.detach();
    }
    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path); }

    std::vector<Exchange> exchanges() const
    {
        std::lock_guard lock(m_mutex);
        return m_exchanges;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_exchanges.clear();
    }

private:
    void accept()
    {
        while (!m_stopping) {
            const int fd = ::accept(m_listener, nullptr, nullptr);
            if (fd < 0)
                return;
            const int on = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            std::lock_guard lock(m_mutex);
            m_connections.push_back(fd);
            m_serving.emplace_back([this, fd] { serve(fd); });
        }
    }

    void serve(int fd)
    {
        const std::string answer = R"({"choices":[{"message":{"role":"assistant","content":"ANSWER"}}]})";
        std::string buffer;
        char chunk[65536];
        std::optional<Clock::time_point> first;
        for (;;) {
            const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
            const auto now = Clock::now();
            if (got <= 0)
                break;
            if (buffer.empty() && !first)
                first = now;
            buffer.append(chunk, size_t(got));
            for (;;) {
                const size_t headerEnd = buffer.find("\r\n\r\n");
                if (headerEnd == std::string::npos)
                    break;
                size_t bodyLength = 0;
                std::string lowered = buffer.substr(0, headerEnd);
                for (char &c : lowered)
                    c = char(std::tolower(static_cast<unsigned char>(c)));
                const size_t at = lowered.find("\r\ncontent-length:");
                if (at != std::string::npos)
                    bodyLength = std::stoul(lowered.substr(at + 17));
                if (buffer.size() < headerEnd + 4 + bodyLength)
                    break;
                Exchange exchange;
                exchange.request = buffer.substr(0, headerEnd + 4 + bodyLength);
                const size_t space = buffer.find(' ');
                exchange.path = buffer.substr(space + 1, buffer.find(' ', space + 1) - space - 1);
                const bool post = buffer.compare(0, 5, "POST ") == 0;
                buffer.erase(0, headerEnd + 4 + bodyLength);
                exchange.firstByte = *first;
                exchange.lastByte = now;
                const std::string body = post ? answer : std::string("{}");
                const std::string reply = std::string(post ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found")
                                          + "\r\nContent-Type: application/json\r\nContent-Length: "
                                          + std::to_string(body.size()) + "\r\nConnection: keep-alive\r\n\r\n" + body;
                ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
                exchange.answered = Clock::now();
                first = buffer.empty() ? std::nullopt : std::optional<Clock::time_point>(now);
                if (post) {
                    std::lock_guard lock(m_mutex);
                    m_exchanges.push_back(std::move(exchange));
                }
            }
        }
        ::close(fd);
    }

    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_accepting;
    mutable std::mutex m_mutex;
    std::vector<int> m_connections;
    std::vector<std::thread> m_serving;
    std::vector<Exchange> m_exchanges;
};

// Override-redirect windows of other clients being mapped and unmapped: the heads-up panel.
class PanelWatch {
public:
    PanelWatch() : m_display(XOpenDisplay(nullptr))
    {
        if (m_display)
            XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
    }
    ~PanelWatch()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    void drain()
    {
        XSync(m_display, False);
        while (XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
            note(event);
        }
    }
    bool waitMapped(bool mapped, int timeoutMs)
    {
        return waitUntil(
            [&] {
                drain();
                return m_mapped == mapped;
            },
            timeoutMs);
    }

private:
    void note(const XEvent &event)
    {
        if (event.type == MapNotify && event.xmap.override_redirect) {
            m_panel = event.xmap.window;
            m_mapped = true;
        } else if (event.type == UnmapNotify && event.xunmap.window == m_panel) {
            m_mapped = false;
        }
    }
    Display *m_display;
    Window m_panel = 0;
    bool m_mapped = false;
};

struct Figures {
    Samples pressToFirstByte, answerToReadable;
    Samples keyDelivery, ownSnapshot, bareRequest, ownScreenshot;
};

struct Road {
    const char *name;
    ScreenshotMode mode;
    QStringList fixtureArguments;
    int stateTail = 0; // the fixture reports only this tail of the view (0: all of it)
};

QString settingsMode(ScreenshotMode mode)
{
    return mode == ScreenshotMode::none ? QStringLiteral("none") : QStringLiteral("focusedWindow");
}

// One sample of a bare request: the same bytes through a plain network manager, from the send
// to the first byte at the server.
double bareRequest(QNetworkAccessManager &manager, StampingServer &server, const StampingServer::Exchange &model)
{
    const size_t bodyAt = model.request.find("\r\n\r\n") + 4;
    QNetworkRequest request(QUrl(server.url(QString::fromStdString(model.path))));
    request.setRawHeader("Content-Type", "application/json");
    const QByteArray body = QByteArray::fromStdString(model.request.substr(bodyAt));
    server.clear();
    const auto sent = Clock::now();
    QCoro::waitFor([&]() -> QCoro::Task<> {
        QNetworkReply *reply = manager.post(request, body);
        co_await reply;
        reply->deleteLater();
    }());
    const auto exchanges = server.exchanges();
    return exchanges.empty() ? -1 : ms(exchanges.front().firstByte - sent);
}

bool runRoad(const Road &road, int rounds, StampingServer &server, Figures &out)
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8() + "/config");
    qputenv("XDG_DATA_HOME", home.path().toUtf8() + "/data");
    {
        StorageManager storage;
        storage.update([&](AppSettings &s) {
            s.enableCustomPollinations = true;
            s.pollinationsBaseURL = server.url(QStringLiteral("/pollinations"));
            s.screenshotMode = settingsMode(road.mode);
        });
        storage.saveSettings();
    }
    auto window = DesktopFixture::start(DesktopFixture::Kind::gtk, road.fixtureArguments, 30000);
    if (!window)
        return false;
    QProcess tessaryn;
    // TESSARYN_BENCH_LOG names a file for the application's log.
    tessaryn.setProcessChannelMode(QProcess::MergedChannels);
    if (!qEnvironmentVariableIsEmpty("TESSARYN_BENCH_LOG"))
        tessaryn.setStandardOutputFile(qEnvironmentVariable("TESSARYN_BENCH_LOG"), QIODevice::Append);
    else
        tessaryn.setStandardOutputFile(QProcess::nullDevice());
    tessaryn.start(executable(), {});
    QTest::qWait(2500);
    // A first start opens the dashboard: close it as a user does, and give the field the focus.
    DesktopFixture::run(QStringLiteral("sh"), {QStringLiteral("-c"),
                                               QStringLiteral("for w in $(xdotool search --onlyvisible --pid %1); do "
                                                              "xdotool windowclose $w; done")
                                                   .arg(tessaryn.processId())});
    if (!window->activate())
        return false;

    RealDesktop desktop;
    if (!desktop.start())
        return false;
    ContextCapturer own(desktop.accessibility, desktop.workspace, desktop.clipboard, desktop.keys, desktop.screen);
    own.screenshotMode = ScreenshotMode::focusedWindow;
    own.screenshotQuality = 0.7;
    QNetworkAccessManager bare;
    Typist typist;
    PanelWatch panels;
    const QSize size = windowSize(window->windowId());

    const OutputWriterTimings t;
    const double prescribed = 2 * t.afterDeleteMs + t.beforePasteMs + t.afterClipboardSetMs;
    const auto viewOf = [](const QJsonObject &s) { return s.value("view").toString(); };
    const auto endsAs = [&](const QString &expected) {
        return [&, expected](const QJsonObject &s) {
            return road.stateTail > 0 ? viewOf(s).endsWith(expected.right(road.stateTail)) : viewOf(s) == expected;
        };
    };
    QString expected = viewOf(window->state());
    if (road.stateTail > 0) {
        typist.chord({XK_Control_L, XK_End});
        QTest::qWait(200);
    }
    for (int i = 0; i < rounds + 1; ++i) { // the first round warms up
        panels.drain();
        typist.chord({XK_Super_L, XK_Alt_L, XK_Shift_L, XK_l});
        if (!panels.waitMapped(true, 5000)) {
            std::fprintf(stderr, "%s, round %d: no heads-up panel\n", road.name, i);
            return false;
        }
        typist.chord({XK_h});
        if (!window->waitForState(endsAs(expected + QStringLiteral("h")), 10000))
            return false;
        const auto keyed = Clock::now();
        typist.chord({XK_i});
        if (!window->waitForState(endsAs(expected + QStringLiteral("hi")), 10000)) {
            std::fprintf(stderr, "%s, round %d: the field does not end as typed\n", road.name, i);
            return false;
        }
        const auto delivered = fromMonotonic(window->state().value("changedAt").toDouble());
        QTest::qWait(150);
        server.clear();
        const auto pressed = Clock::now();
        typist.chord({XK_Super_L, XK_Alt_L, XK_Shift_L, XK_l});
        expected += QStringLiteral("ANSWER"); // in place of the request
        if (!window->waitForState(endsAs(expected), 20000)) {
            std::fprintf(stderr, "%s, round %d: no answer in the field\n", road.name, i);
            return false;
        }
        const auto readable = fromMonotonic(window->state().value("changedAt").toDouble());
        const auto exchanges = server.exchanges();
        if (exchanges.empty()) {
            std::fprintf(stderr, "%s, round %d: no model request\n", road.name, i);
            return false;
        }
        panels.waitMapped(false, 8000);
        QTest::qWait(300); // XTest keys right after the application's own pasting count as its own
        if (i == 0)
            continue;
        out.pressToFirstByte.add(ms(exchanges.front().firstByte - pressed));
        out.answerToReadable.add(ms(readable - exchanges.back().answered) - prescribed);

        // The floors, in the same round.
        out.keyDelivery.add(ms(delivered - keyed));
        QElapsedTimer clock;
        clock.start();
        // (A floor that could not be taken this round is left out.)
        const auto snapshot = QCoro::waitFor(own.fetchFocusedTextSnapshot());
        if (snapshot)
            out.ownSnapshot.add(clock.nsecsElapsed() / 1e6);
        if (const double bareMs = bareRequest(bare, server, exchanges.front()); bareMs >= 0)
            out.bareRequest.add(bareMs);
        if (road.mode != ScreenshotMode::none) {
            clock.start();
            const auto jpeg = QCoro::waitFor(own.captureScreenshot());
            if (jpeg)
                out.ownScreenshot.add(clock.nsecsElapsed() / 1e6);
        }
    }
    std::printf("%s: window %dx%d\n", road.name, size.width(), size.height());
    tessaryn.terminate();
    tessaryn.waitForFinished(5000);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? QByteArray(argv[1]).toInt() : 15;
    StampingServer server;
    SniWatcher watcher;
    watcher.publish();

    QTemporaryDir files;
    const QString pageFile = files.path() + QStringLiteral("/page.txt");
    const QString millionFile = files.path() + QStringLiteral("/million.txt");
    {
        QString page;
        for (int i = 0; i < 60; ++i)
            page += QStringLiteral("Line %1: the quarterly figures, the hiring plan and the launch checklist, "
                                   "with notes from Tuesday's review.\n")
                        .arg(i);
        QFile f(pageFile);
        f.open(QIODevice::WriteOnly);
        f.write(page.toUtf8());
        QString million;
        million.reserve(1000000);
        while (million.size() < 1000000 - 80)
            million += QStringLiteral("The quick brown fox jumps over the lazy dog; a long field of text. 0123456789\n");
        million += QString(1000000 - million.size(), QLatin1Char('.'));
        QFile g(millionFile);
        g.open(QIODevice::WriteOnly);
        g.write(million.toUtf8());
    }
    const std::vector<Road> roads = {
        {"no screenshot", ScreenshotMode::none, {"--view", "", "--focus", "view", "--stamp"}},
        {"1920x1080 window screenshot", ScreenshotMode::focusedWindow,
         {"--view-file", pageFile, "--focus", "view", "--stamp", "--undecorated", "--scrolled", "--size", "1920", "1080",
          "--state-tail", "64"},
         64},
        {"1,000,000-character field", ScreenshotMode::none,
         {"--view-file", millionFile, "--focus", "view", "--stamp", "--scrolled", "--state-tail", "64"},
         64},
    };
    std::vector<Figures> figures(roads.size());
    // A second argument picks the roads whose name contains it.
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    for (size_t r = 0; r < roads.size(); ++r) {
        if (!only.isEmpty() && !QString::fromLatin1(roads[r].name).contains(only))
            continue;
        if (!runRoad(roads[r], rounds, server, figures[r])) {
            std::fprintf(stderr, "the desktop session is not usable for %s (run inside scripts/desktop-session)\n",
                         roads[r].name);
            return 1;
        }
    }
    std::printf("text road of the real executable, %d rounds each; load average %.1f\n", rounds, bench::loadAverage());
    const char *goals[] = {"< 10 ms", "< 40 ms", "< 60 ms"};
    Samples readable;
    for (size_t r = 0; r < roads.size(); ++r) {
        const Figures &f = figures[r];
        if (f.pressToFirstByte.empty())
            continue;
        const QString label = QStringLiteral("commit press -> request's first byte, %1").arg(QLatin1String(roads[r].name));
        bench::report(qPrintable(label), f.pressToFirstByte, "ms", goals[r]);
        bench::report("  floor: key delivery", f.keyDelivery, "ms", nullptr, 2);
        bench::report("  floor: own snapshot of the field", f.ownSnapshot, "ms", nullptr, 2);
        bench::report("  floor: bare request to the first byte", f.bareRequest, "ms", nullptr, 2);
        if (!f.ownScreenshot.empty())
            bench::report("  floor: own grab and JPEG", f.ownScreenshot, "ms", nullptr, 2);
        if (r < 2)
            for (double v : f.answerToReadable.values)
                readable.add(v);
    }
    bench::report("last answer byte -> text readable, beyond the pauses", readable, "ms", "< 15 ms");
    return 0;
}
