#include "platform/desktop/DesktopPermissionProbe.h"

#include <chrono>
#include <QCoroDBusPendingCall>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QProcess>
#include <QStandardPaths>

#include <vector>

namespace tessaryn {

namespace {

constexpr std::chrono::milliseconds callTimeout{1000};

QDBusMessage statusCall(const QString &method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                          QStringLiteral("org.freedesktop.DBus.Properties"), method);
}

struct SettingsProgram {
    const char *program;
    QStringList arguments;
};

} // namespace

QCoro::Task<bool> DesktopPermissionProbe::isAccessibilityEnabled()
{
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected())
        co_return false;
    QDBusMessage get = statusCall(QStringLiteral("Get"));
    get.setArguments({QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled")});
    const QDBusPendingCall pending = session.asyncCall(get, int(callTimeout.count()));
    const QDBusMessage reply = co_await pending;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return false;
    QVariant value = reply.arguments().first();
    if (value.canConvert<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    co_return value.toBool();
}

bool DesktopPermissionProbe::isScreenCaptureAvailable()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

bool DesktopPermissionProbe::isMicrophoneAvailable()
{
    return !QMediaDevices::audioInputs().isEmpty();
}

QCoro::Task<bool> DesktopPermissionProbe::enableAccessibility()
{
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected())
        co_return false;
    QDBusMessage set = statusCall(QStringLiteral("Set"));
    set.setArguments({QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"),
                      QVariant::fromValue(QDBusVariant(true))});
    const QDBusPendingCall pending = session.asyncCall(set, int(callTimeout.count()));
    const QDBusMessage reply = co_await pending;
    co_return reply.type() == QDBusMessage::ReplyMessage;
}

bool DesktopPermissionProbe::openSettings(Pane pane)
{
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP").toUpper();
    std::vector<SettingsProgram> candidates;
    if (pane == Pane::accessibility) {
        if (desktop.contains(u"GNOME") || desktop.contains(u"UNITY"))
            candidates.push_back(SettingsProgram{"gnome-control-center", {QStringLiteral("universal-access")}});
        if (desktop.contains(u"KDE"))
            candidates.push_back(SettingsProgram{"systemsettings", {QStringLiteral("kcm_access")}});
        if (desktop.contains(u"XFCE"))
            candidates.push_back(SettingsProgram{"xfce4-accessibility-settings", {}});
    } else if (pane == Pane::microphone) {
        if (desktop.contains(u"GNOME") || desktop.contains(u"UNITY"))
            candidates.push_back(SettingsProgram{"gnome-control-center", {QStringLiteral("sound")}});
        if (desktop.contains(u"KDE"))
            candidates.push_back(SettingsProgram{"systemsettings", {QStringLiteral("kcm_pulseaudio")}});
        candidates.push_back(SettingsProgram{"pavucontrol", {QStringLiteral("--tab=4")}});
    }
    for (const SettingsProgram &candidate : candidates) {
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(candidate.program));
        if (!program.isEmpty() && QProcess::startDetached(program, candidate.arguments))
            return true;
    }
    return false;
}

} // namespace tessaryn
