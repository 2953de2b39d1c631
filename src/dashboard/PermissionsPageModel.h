#pragma once

#include "dashboard/DashboardContext.h"
#include "dashboard/SettingsObserver.h"

#include <QObject>
#include <QQmlEngine>

namespace tessaryn {

class PermissionProbe;

// The Permissions tab (always English): whether this desktop grants accessibility, screen
// capture and the microphone, read whenever the page is shown or the settings change, and the
// steps that grant what is missing.
class PermissionsPageModel : public SettingsObserver {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the dashboard when the Permissions tab is shown")
    Q_PROPERTY(bool accessibilityGranted READ accessibilityGranted NOTIFY grantsChanged)
    Q_PROPERTY(bool screenRecordingGranted READ screenRecordingGranted NOTIFY grantsChanged)
    Q_PROPERTY(bool microphoneGranted READ microphoneGranted NOTIFY grantsChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
public:
    PermissionsPageModel(const DashboardContext &context, QObject *parent = nullptr);

    bool accessibilityGranted() const { return m_accessibility; }
    bool screenRecordingGranted() const { return m_screen; }
    bool microphoneGranted() const { return m_microphone; }
    // What the last "Allow" did or what the user has to do; empty before.
    QString notice() const { return m_notice; }

    // Reads the three grants again.
    Q_INVOKABLE void refresh() override;
    Q_INVOKABLE void requestAccessibilityPermission();
    Q_INVOKABLE void requestScreenRecordingPermission();
    Q_INVOKABLE void requestMicrophonePermission();

Q_SIGNALS:
    void grantsChanged();
    void noticeChanged();

private:
    void setGrants(bool accessibility, bool screen, bool microphone);
    void setNotice(const QString &notice);

    DashboardContext m_context;
    bool m_accessibility = false;
    bool m_screen = false;
    bool m_microphone = false;
    QString m_notice;
};

} // namespace tessaryn
