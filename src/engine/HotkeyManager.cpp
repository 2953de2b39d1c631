#include "engine/HotkeyManager.h"

#include "engine/InputStateMachine.h"

#include <QTimer>

namespace tessaryn {

TessarynError::TessarynError(Case errorCase, PermissionType permission, QString reason)
    : std::runtime_error("permissionDenied(accessibility)")
    , m_case(errorCase)
    , m_permission(permission)
    , m_reason(std::move(reason))
{
}

QString TessarynError::description() const
{
    QString text = QStringLiteral("permissionDenied(accessibility)");
    if (!m_reason.isEmpty())
        text += QStringLiteral(": ") + m_reason;
    return text;
}

struct HotkeyManager::Shared {};

HotkeyManager::HotkeyManager(GlobalKeyboard &keyboard, Workspace &workspace, Clock clock, QObject *parent)
    : QObject(parent), m_keyboard(keyboard), m_workspace(workspace), m_clock(std::move(clock))
{
}
HotkeyManager::~HotkeyManager() = default;
void HotkeyManager::start() {}
void HotkeyManager::stop() {}
bool HotkeyManager::isStarted() const { return m_started; }
QStringList HotkeyManager::unavailableHotkeys() const { return m_keyboard.unavailableHotkeys(); }
HotkeyManager::Dispatch HotkeyManager::dispatch(const Hotkeys &, const DispatchInput &) { return {}; }
bool HotkeyManager::matches(const HotkeyConfig &, bool, uint16_t, uint64_t) { return false; }
bool HotkeyManager::handleModifierChange(const ModifierChange &) { return false; }
HotkeyManager::Hotkeys HotkeyManager::currentHotkeys() const { return {}; }
void HotkeyManager::onKeyPressed(const KeyEvent &) {}
void HotkeyManager::perform(Action, const KeyEvent &) {}
void HotkeyManager::sync() {}
void HotkeyManager::publishState() {}
double HotkeyManager::now() const { return 0; }

} // namespace tessaryn
