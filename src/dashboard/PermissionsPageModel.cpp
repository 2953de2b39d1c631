#include "dashboard/PermissionsPageModel.h"

#include "platform/PermissionProbe.h"

#include <QPointer>

namespace tessaryn {

namespace {

// Reads the accessibility state (an asynchronous bus call) and hands all three to the page,
// when it still exists.
QCoro::Task<> readGrants(QPointer<PermissionProbe> probe, QPointer<PermissionsPageModel> page,
                         std::function<void(PermissionsPageModel *, bool, bool, bool)> apply)
{
    if (!probe)
        co_return;
    const bool accessibility = co_await probe->isAccessibilityEnabled();
    if (!probe || !page)
        co_return;
    apply(page, accessibility, probe->isScreenCaptureAvailable(), probe->isMicrophoneAvailable());
}

QCoro::Task<> grantAccessibility(QPointer<PermissionProbe> probe, QPointer<PermissionsPageModel> page,
                                 std::function<void(PermissionsPageModel *, bool, bool)> done)
{
    const bool enabled = probe ? co_await probe->enableAccessibility() : false;
    const bool opened = probe && probe->openSettings(PermissionProbe::Pane::accessibility);
    if (page)
        done(page, enabled, opened);
}

} // namespace

// The page is English only: it has no texts of two forms; every announced settings change
// reads the grants again.
PermissionsPageModel::PermissionsPageModel(const DashboardContext &context, QObject *parent)
    : SettingsObserver(context.storageManager, {}, parent), m_context(context)
{
    refresh();
}

void PermissionsPageModel::setGrants(bool accessibility, bool screen, bool microphone)
{
    if (accessibility == m_accessibility && screen == m_screen && microphone == m_microphone)
        return;
    m_accessibility = accessibility;
    m_screen = screen;
    m_microphone = microphone;
    Q_EMIT grantsChanged();
}

void PermissionsPageModel::setNotice(const QString &notice)
{
    if (notice == m_notice)
        return;
    m_notice = notice;
    Q_EMIT noticeChanged();
}

void PermissionsPageModel::refresh()
{
    auto read = readGrants(m_context.permissionProbe, this,
                           [](PermissionsPageModel *self, bool a, bool s, bool m) { self->setGrants(a, s, m); });
    Q_UNUSED(read);
}

void PermissionsPageModel::requestAccessibilityPermission()
{
    auto grant = grantAccessibility(
        m_context.permissionProbe, this, [](PermissionsPageModel *self, bool enabled, bool opened) {
            if (!enabled)
                self->setNotice(QStringLiteral(
                    "The accessibility bus could not be switched on. Install at-spi2-core and turn on "
                    "assistive technologies in your desktop's accessibility settings."));
            else
                self->setNotice(QStringLiteral("Accessibility is on. Applications started before may need a "
                                               "restart before Tessaryn can read their text."));
            Q_UNUSED(opened);
            self->refresh();
        });
    Q_UNUSED(grant);
}

void PermissionsPageModel::requestScreenRecordingPermission()
{
    setNotice(QStringLiteral("Screenshots and window video need an X11 session: choose an X11 (Xorg) "
                             "session when you log in."));
}

void PermissionsPageModel::requestMicrophonePermission()
{
    const bool opened = m_context.permissionProbe
                        && m_context.permissionProbe->openSettings(PermissionProbe::Pane::microphone);
    setNotice(opened ? QStringLiteral("Connect a microphone or switch an input device on in the sound settings.")
                     : QStringLiteral("No microphone found. Connect one, or switch an input device on in your "
                                      "desktop's sound settings."));
}

} // namespace tessaryn
