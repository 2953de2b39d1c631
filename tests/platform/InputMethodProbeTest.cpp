#include "platform/ime/DBusInputMethodProbe.h"

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <memory>

using namespace tessaryn;
using namespace std::chrono_literals;

namespace {

// A private message bus for one test.
class PrivateBus {
public:
    PrivateBus()
    {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {"--session", "--nofork", "--nopidfile", "--print-address=1"});
        if (!m_daemon.waitForStarted(5000))
            return;
        QElapsedTimer timer;
        timer.start();
        while (!m_daemon.canReadLine() && timer.elapsed() < 5000)
            m_daemon.waitForReadyRead(100);
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        for (const QString &name : std::as_const(m_connections))
            QDBusConnection::disconnectFromBus(name);
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
    const QString &address() const { return m_address; }
    QDBusConnection connect(const QString &name)
    {
        m_connections.append(name);
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
};

// Fcitx 5's controller, as far as the probe asks it.
class FakeFcitxController : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.fcitx.Fcitx.Controller1")
public:
    int state = 2;
    QString inputMethod = QStringLiteral("pinyin");
public Q_SLOTS:
    int State() { return state; }
    QString CurrentInputMethod() { return inputMethod; }
};

// IBus's GlobalEngine property (an IBusEngineDesc), or no answer at all. A broken description
// has something else where its attachments or its name belong.
class FakeIBus : public QDBusVirtualObject {
public:
    enum class Shape { description, noAttachments, noName };
    QString engine;
    Shape shape = Shape::description;
    bool answer = true;
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.member() != QLatin1String("Get"))
            return false;
        if (!answer)
            return true; // swallowed: the caller waits for its time-out
        QDBusArgument desc;
        desc.beginStructure();
        desc << QStringLiteral("IBusEngineDesc");
        if (shape == Shape::noAttachments) {
            desc << engine;
        } else {
            desc.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QDBusVariant>());
            desc.endMap();
        }
        if (shape == Shape::noName)
            desc << QStringList{engine};
        else
            desc << engine << QStringLiteral("Long name") << QStringLiteral("Description");
        desc.endStructure();
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(desc)))));
        return true;
    }
};

InputMethodStatus probe(DBusInputMethodProbe &p)
{
    return QCoro::waitFor(p.status());
}

} // namespace

TEST(InputMethodProbe, ReadsFcitx5AndIBusAndSaysNoneWithoutEither)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    QDBusConnection client = bus.connect("probe-client");
    QString ibusAddress;
    DBusInputMethodProbe p(client, [&]() -> std::optional<QString> {
        if (ibusAddress.isEmpty())
            return std::nullopt;
        return ibusAddress;
    }, 2000ms);

    EXPECT_EQ(probe(p), InputMethodStatus{});

    // IBus alone (its bus is the same private bus here).
    QDBusConnection ibusService = bus.connect("ibus-service");
    FakeIBus ibus;
    ASSERT_TRUE(ibusService.registerVirtualObject("/org/freedesktop/IBus", &ibus));
    ASSERT_TRUE(ibusService.registerService("org.freedesktop.IBus"));
    ibusAddress = bus.address();
    const struct {
        const char *engine;
        bool active;
    } engines[] = {{"xkb:us::eng", false}, {"libpinyin", true}, {"", false},
                   // A plain layout counts when it does not type ASCII letters.
                   {"xkb:ru::rus", true}, {"xkb:de:nodeadkeys:ger", false}};
    for (const auto &e : engines) {
        ibus.engine = QString::fromLatin1(e.engine);
        const auto s = probe(p);
        EXPECT_EQ(s.framework, InputMethodFramework::ibus) << e.engine;
        EXPECT_EQ(s.inputMethod, ibus.engine);
        EXPECT_EQ(s.active, e.active) << e.engine;
    }
    // A broken description names no engine (and leaves nothing behind).
    ibus.engine = QStringLiteral("libpinyin");
    for (const auto shape : {FakeIBus::Shape::noAttachments, FakeIBus::Shape::noName}) {
        ibus.shape = shape;
        const auto s = probe(p);
        EXPECT_EQ(s.framework, InputMethodFramework::ibus);
        EXPECT_EQ(s.inputMethod, QString());
        EXPECT_FALSE(s.active);
    }
    ibus.shape = FakeIBus::Shape::description;

    // Fcitx 5 as well: it is asked first.
    QDBusConnection fcitxService = bus.connect("fcitx-service");
    FakeFcitxController fcitx;
    ASSERT_TRUE(fcitxService.registerObject("/controller", &fcitx, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(fcitxService.registerService("org.fcitx.Fcitx5"));
    const struct {
        int state;
        const char *method;
        bool active;
    } cases[] = {{2, "pinyin", true}, {2, "keyboard-us", false}, {1, "pinyin", false}, {0, "", false},
                 {1, "keyboard-ru", true}, {2, "keyboard-gr", true}, {2, "keyboard-de-nodeadkeys", false}};
    for (const auto &c : cases) {
        fcitx.state = c.state;
        fcitx.inputMethod = QString::fromLatin1(c.method);
        const auto s = probe(p);
        EXPECT_EQ(s.framework, InputMethodFramework::fcitx5);
        EXPECT_EQ(s.active, c.active) << c.state << " " << c.method;
        EXPECT_EQ(s.inputMethod, fcitx.inputMethod);
    }
}

TEST(InputMethodProbe, GivesUpOnAFrameworkThatDoesNotAnswer)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    QDBusConnection service = bus.connect("ibus-service");
    FakeIBus ibus;
    ibus.answer = false;
    ASSERT_TRUE(service.registerVirtualObject("/org/freedesktop/IBus", &ibus));
    ASSERT_TRUE(service.registerService("org.freedesktop.IBus"));
    DBusInputMethodProbe p(bus.connect("probe-client"), [&] { return std::optional(bus.address()); }, 100ms);
    QElapsedTimer timer;
    timer.start();
    const auto s = probe(p);
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_FALSE(s.active);
}

TEST(InputMethodProbe, FindsTheIBusAddressFileOfThisDisplay)
{
    const QByteArray savedDisplay = qgetenv("DISPLAY");
    qunsetenv("IBUS_ADDRESS");
    qputenv("DISPLAY", ":7.0");
    QFile machine("/etc/machine-id");
    QFile dbusMachine("/var/lib/dbus/machine-id");
    QString id;
    if (dbusMachine.open(QIODevice::ReadOnly))
        id = QString::fromLatin1(dbusMachine.readAll()).trimmed();
    if (id.isEmpty() && machine.open(QIODevice::ReadOnly))
        id = QString::fromLatin1(machine.readAll()).trimmed();
    if (id.isEmpty())
        GTEST_SKIP() << "no machine id";

    EXPECT_FALSE(DBusInputMethodProbe::defaultIBusAddress());
    const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME") + "/ibus/bus";
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile file(folder + "/" + id + "-unix-7");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# written by ibus\nIBUS_ADDRESS=unix:abstract=/tmp/ibus-test,guid=1\nIBUS_DAEMON_PID="
               + QByteArray::number(QCoreApplication::applicationPid()) + "\n");
    file.close();
    EXPECT_EQ(DBusInputMethodProbe::defaultIBusAddress(), "unix:abstract=/tmp/ibus-test,guid=1");

    qputenv("IBUS_ADDRESS", "unix:path=/tmp/other");
    EXPECT_EQ(DBusInputMethodProbe::defaultIBusAddress(), "unix:path=/tmp/other");
    qunsetenv("IBUS_ADDRESS");
    savedDisplay.isNull() ? qunsetenv("DISPLAY") : qputenv("DISPLAY", savedDisplay);
}

#include "InputMethodProbeTest.moc"
