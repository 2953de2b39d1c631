#pragma once

#include "platform/InputMethodProbe.h"

#include <QDBusConnection>

#include <chrono>
#include <functional>
#include <optional>

namespace tessaryn {

// Reads the input method of Fcitx 5 (on the session bus) or IBus (on its own bus) over
// D-Bus. Every call is asynchronous with a short time-out and never starts a framework that
// is not running. Fcitx 5 wins when both run.
class DBusInputMethodProbe : public InputMethodProbe {
public:
    // The address of the IBus bus, when IBus runs.
    using IBusAddress = std::function<std::optional<QString>()>;

    explicit DBusInputMethodProbe(QDBusConnection sessionBus = QDBusConnection::sessionBus(),
                                  IBusAddress ibusAddress = defaultIBusAddress,
                                  std::chrono::milliseconds timeout = std::chrono::milliseconds(300));
    ~DBusInputMethodProbe() override;

    QCoro::Task<InputMethodStatus> status() override;

    // IBUS_ADDRESS, else the address file IBus writes for this machine and display (only
    // while the daemon named there is alive).
    static std::optional<QString> defaultIBusAddress();

    // Whether the keyboard layout (XKB names) types ASCII letters; an unknown layout counts
    // as ASCII.
    static bool isAsciiCapableLayout(const QString &layout, const QString &variant = {});

private:
    QCoro::Task<std::optional<InputMethodStatus>> fcitx5();
    QCoro::Task<std::optional<InputMethodStatus>> ibus();

    QDBusConnection m_session;
    IBusAddress m_ibusAddress;
    std::chrono::milliseconds m_timeout;
    QString m_ibusConnectionName;
    QString m_ibusConnectedAddress;
};

} // namespace tessaryn
