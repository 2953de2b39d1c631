#include "overlays/HotkeyStatusHUDModel.h"

#include "look/Symbols.h"

namespace tessaryn {

HotkeyStatusHUDModel::HotkeyStatusHUDModel(bool opaque, bool animated, QObject *parent)
    : QObject(parent), m_opaque(opaque), m_animated(animated)
{
}

void HotkeyStatusHUDModel::setEnabled(bool enabled)
{
    if (m_isEnabled == enabled)
        return;
    m_isEnabled = enabled;
    Q_EMIT isEnabledChanged();
}

void HotkeyStatusHUDModel::bumpTrigger()
{
    ++m_trigger;
    Q_EMIT triggerChanged();
}

QString HotkeyStatusHUDModel::text() const
{
    return m_isEnabled ? QStringLiteral("Hotkeys Enabled") : QStringLiteral("Hotkeys Disabled");
}

QString HotkeyStatusHUDModel::symbolName() const
{
    return m_isEnabled ? QStringLiteral("keyboard.fill") : QStringLiteral("keyboard");
}

QString HotkeyStatusHUDModel::symbol() const
{
    return Symbols::glyph(symbolName());
}

QString HotkeyStatusHUDModel::iconFamily() const
{
    return Symbols::fontFamily();
}

} // namespace tessaryn
