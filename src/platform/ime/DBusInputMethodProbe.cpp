#include "platform/ime/DBusInputMethodProbe.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QStandardPaths>
#include <QUuid>

#include <QCoro/QCoroDBusPendingCall>

#include <xkbcommon/xkbcommon.h>

#include <signal.h>

#include <cerrno>

namespace tessaryn {

namespace {

// Whether a plain keyboard layout named by a framework ("keyboard-LAYOUT[-VARIANT]" of Fcitx 5,
// "xkb:LAYOUT:VARIANT:LANG" of IBus) types something other than ASCII letters. Anything that is
// not such a name, or a layout that cannot be looked up, counts as not.
bool isNonAsciiLayout(const QString &inputMethod)
{
    QString layout;
    QString variant;
    if (inputMethod.startsWith(QLatin1String("keyboard-"))) {
        const QStringList parts = inputMethod.mid(9).split(QLatin1Char('-'));
        layout = parts.value(0);
        variant = parts.mid(1).join(QLatin1Char('-'));
    } else if (inputMethod.startsWith(QLatin1String("xkb:"))) {
        const QStringList parts = inputMethod.mid(4).split(QLatin1Char(':'));
        layout = parts.value(0);
        variant = parts.value(1);
    } else {
        return false;
    }
    return !DBusInputMethodProbe::isAsciiCapableLayout(layout, variant);
}

QCoro::Task<std::optional<QDBusMessage>> callBounded(QDBusConnection connection, QDBusMessage message,
                                                     std::chrono::milliseconds timeout)
{
    // A framework that is not running must not be started by asking it.
    message.setAutoStartService(false);
    QDBusPendingCall pending = connection.asyncCall(message, int(timeout.count()));
    co_await pending;
    const QDBusMessage reply = pending.reply();
    if (reply.type() != QDBusMessage::ReplyMessage)
        co_return std::nullopt;
    co_return reply;
}

std::optional<QString> machineId()
{
    for (const char *path : {"/var/lib/dbus/machine-id", "/etc/machine-id"}) {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly)) {
            const QString id = QString::fromLatin1(file.readAll()).trimmed();
            if (!id.isEmpty())
                return id;
        }
    }
    return std::nullopt;
}

// IBus's name for the display: "<host>-<number>" with "unix" for a local one.
std::optional<QString> ibusDisplayName()
{
    QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty()) {
        const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
        if (wayland.isEmpty())
            return std::nullopt;
        return QStringLiteral("unix-") + wayland;
    }
    const qsizetype colon = display.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return std::nullopt;
    QString host = display.left(colon);
    // ":0.0" -> "0": the screen number does not count.
    const QString number = display.mid(colon + 1).section(QLatin1Char('.'), 0, 0);
    if (host.isEmpty())
        host = QStringLiteral("unix");
    if (number.isEmpty() || host.contains(QLatin1Char('/')) || number.contains(QLatin1Char('/')))
        return std::nullopt;
    return host + QLatin1Char('-') + number;
}

// The engine name of an IBusEngineDesc: (s a{sv} s name ...).
std::optional<QString> engineName(const QVariant &value)
{
    if (!value.canConvert<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument arg = value.value<QDBusArgument>();
    if (arg.currentType() != QDBusArgument::StructureType)
        return std::nullopt;
    // Every way out of the structure ends it: an open one keeps its reader alive for good.
    arg.beginStructure();
    const auto name = [&arg]() -> std::optional<QString> {
        if (arg.currentType() != QDBusArgument::BasicType)
            return std::nullopt;
        QString typeName;
        arg >> typeName;
        if (arg.currentType() != QDBusArgument::MapType)
            return std::nullopt;
        arg.beginMap();
        while (!arg.atEnd()) {
            arg.beginMapEntry();
            QString key;
            QDBusVariant attachment;
            arg >> key >> attachment;
            arg.endMapEntry();
        }
        arg.endMap();
        if (arg.currentType() != QDBusArgument::BasicType)
            return std::nullopt;
        QString engine;
        arg >> engine;
        return engine;
    }();
    arg.endStructure();
    return name;
}

} // namespace

DBusInputMethodProbe::DBusInputMethodProbe(QDBusConnection sessionBus, IBusAddress ibusAddress,
                                           std::chrono::milliseconds timeout)
    : m_session(std::move(sessionBus))
    , m_ibusAddress(std::move(ibusAddress))
    , m_timeout(timeout)
    , m_ibusConnectionName(QStringLiteral("tessaryn-ibus-") + QUuid::createUuid().toString(QUuid::Id128))
{
}

DBusInputMethodProbe::~DBusInputMethodProbe()
{
    if (!m_ibusConnectedAddress.isEmpty())
        QDBusConnection::disconnectFromBus(m_ibusConnectionName);
}

QCoro::Task<InputMethodStatus> DBusInputMethodProbe::status()
{
    if (auto s = co_await fcitx5())
        co_return *s;
    if (auto s = co_await ibus())
        co_return *s;
    co_return InputMethodStatus{};
}

QCoro::Task<std::optional<InputMethodStatus>> DBusInputMethodProbe::fcitx5()
{
    if (!m_session.isConnected())
        co_return std::nullopt;
    auto call = [this](const char *method) {
        return QDBusMessage::createMethodCall(QStringLiteral("org.fcitx.Fcitx5"), QStringLiteral("/controller"),
                                              QStringLiteral("org.fcitx.Fcitx.Controller1"),
                                              QString::fromLatin1(method));
    };
    const auto state = co_await callBounded(m_session, call("State"), m_timeout);
    if (!state || state->arguments().isEmpty())
        co_return std::nullopt;
    InputMethodStatus status;
    status.framework = InputMethodFramework::fcitx5;
    const auto current = co_await callBounded(m_session, call("CurrentInputMethod"), m_timeout);
    if (current && !current->arguments().isEmpty())
        status.inputMethod = current->arguments().first().toString();
    // State 2: an input method is switched on; "keyboard-..." are plain layouts, which count
    // only when they do not type ASCII.
    const bool composing = state->arguments().first().toInt() == 2 && !status.inputMethod.isEmpty()
        && !status.inputMethod.startsWith(QLatin1String("keyboard-"));
    status.active = composing || isNonAsciiLayout(status.inputMethod);
    co_return status;
}

QCoro::Task<std::optional<InputMethodStatus>> DBusInputMethodProbe::ibus()
{
    const auto address = m_ibusAddress ? m_ibusAddress() : std::nullopt;
    if (!address || address->isEmpty())
        co_return std::nullopt;
    if (m_ibusConnectedAddress != *address) {
        if (!m_ibusConnectedAddress.isEmpty())
            QDBusConnection::disconnectFromBus(m_ibusConnectionName);
        m_ibusConnectedAddress = *address;
        QDBusConnection::connectToBus(*address, m_ibusConnectionName);
    }
    QDBusConnection bus(m_ibusConnectionName);
    if (!bus.isConnected()) {
        QDBusConnection::disconnectFromBus(m_ibusConnectionName);
        m_ibusConnectedAddress.clear();
        co_return std::nullopt;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.IBus"), QStringLiteral("/org/freedesktop/IBus"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.IBus") << QStringLiteral("GlobalEngine");
    const auto reply = co_await callBounded(bus, get, m_timeout);
    InputMethodStatus status;
    status.framework = InputMethodFramework::ibus;
    if (reply && !reply->arguments().isEmpty()) {
        const QVariant outer = reply->arguments().first();
        const QVariant inner = outer.canConvert<QDBusVariant>() ? outer.value<QDBusVariant>().variant() : outer;
        if (auto name = engineName(inner))
            status.inputMethod = *name;
    }
    // "xkb:..." engines are plain keyboard layouts, which count only when they do not type ASCII.
    status.active = (!status.inputMethod.isEmpty() && !status.inputMethod.startsWith(QLatin1String("xkb:")))
        || isNonAsciiLayout(status.inputMethod);
    co_return status;
}

bool DBusInputMethodProbe::isAsciiCapableLayout(const QString &layout, const QString &variant)
{
    static QHash<QString, bool> known;
    const QString key = layout + QLatin1Char('(') + variant + QLatin1Char(')');
    if (const auto it = known.constFind(key); it != known.constEnd())
        return *it;
    bool ascii = true;
    if (xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {
        const QByteArray layoutName = layout.toUtf8();
        const QByteArray variantName = variant.toUtf8();
        const xkb_rule_names names{"evdev", "pc105", layoutName.constData(), variantName.constData(), nullptr};
        if (xkb_keymap *keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS)) {
            // The key right of Caps Lock: a letter on every layout.
            constexpr xkb_keycode_t homeRowFirst = 30 + 8;
            const xkb_keysym_t *syms = nullptr;
            if (xkb_keymap_key_get_syms_by_level(keymap, homeRowFirst, 0, 0, &syms) > 0)
                ascii = xkb_keysym_to_utf32(syms[0]) < 0x80;
            xkb_keymap_unref(keymap);
        }
        xkb_context_unref(context);
    }
    known.insert(key, ascii);
    return ascii;
}

std::optional<QString> DBusInputMethodProbe::defaultIBusAddress()
{
    const QString fromEnvironment = qEnvironmentVariable("IBUS_ADDRESS");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const auto id = machineId();
    const auto display = ibusDisplayName();
    if (!id || !display)
        return std::nullopt;
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QFile file(config + QStringLiteral("/ibus/bus/") + *id + QLatin1Char('-') + *display);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QString address;
    qint64 pid = 0;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1String("IBUS_ADDRESS=")))
            address = line.mid(13);
        else if (line.startsWith(QLatin1String("IBUS_DAEMON_PID=")))
            pid = line.mid(16).toLongLong();
    }
    if (address.isEmpty())
        return std::nullopt;
    // A file left behind by a daemon that has gone.
    if (pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return std::nullopt;
    return address;
}

} // namespace tessaryn
