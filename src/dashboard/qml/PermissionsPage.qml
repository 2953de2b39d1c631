import QtQuick
import QtQuick.Layouts
import Tessaryn.Look
import Tessaryn.Dashboard

// The Permissions tab (always English): what this desktop grants, and how to grant the rest.
GlassScrollView {
    id: page
    objectName: "permissionsPage"
    required property PermissionsPageModel pageModel
    spacing: 20

    PageTitle { text: "Permissions" }
    Column {
        width: parent.width
        spacing: 12
        PermissionCard {
            objectName: "accessibilityCard"
            title: "Accessibility"
            description: "Required for hotkeys"
            isGranted: page.pageModel.accessibilityGranted
            onAllow: page.pageModel.requestAccessibilityPermission()
        }
        PermissionCard {
            objectName: "screenRecordingCard"
            title: "Screen Recording"
            description: "Required for context"
            isGranted: page.pageModel.screenRecordingGranted
            onAllow: page.pageModel.requestScreenRecordingPermission()
        }
        PermissionCard {
            objectName: "microphoneCard"
            title: "Microphone"
            description: "Required for voice"
            isGranted: page.pageModel.microphoneGranted
            onAllow: page.pageModel.requestMicrophonePermission()
        }
    }
    CaptionText {
        objectName: "permissionNotice"
        width: parent.width
        visible: text.length > 0
        text: page.pageModel.notice
    }
}
