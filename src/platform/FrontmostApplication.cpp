#include "platform/FrontmostApplication.h"

#include <QStringList>

namespace tessaryn {

bool FrontmostApplication::isTerminalWindowClass(const QString &windowClass)
{
    static const QStringList terminals = {
        QStringLiteral("gnome-terminal-server"), QStringLiteral("konsole"),
        QStringLiteral("xterm"), QStringLiteral("uxterm"), QStringLiteral("kitty"),
        QStringLiteral("Alacritty"), QStringLiteral("tilix"), QStringLiteral("xfce4-terminal"),
        QStringLiteral("terminator"), QStringLiteral("org.wezfurlong.wezterm"),
        QStringLiteral("foot"), QStringLiteral("st"),
    };
    return !windowClass.isEmpty() && terminals.contains(windowClass, Qt::CaseInsensitive);
}

bool FrontmostApplication::isTerminal() const
{
    return isTerminalWindowClass(windowClass) || isTerminalWindowClass(windowInstance);
}

bool FrontmostApplication::pastesFromPrimarySelection() const
{
    const auto isXterm = [](const QString &name) {
        return name.compare(QLatin1String("xterm"), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1String("uxterm"), Qt::CaseInsensitive) == 0;
    };
    return isXterm(windowClass) || isXterm(windowInstance);
}

} // namespace tessaryn
