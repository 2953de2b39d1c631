import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tessaryn.Look
import Tessaryn.Dashboard

// The Hotkeys tab.
GlassScrollView {
    id: page
    objectName: "hotkeysPage"
    required property HotkeysPageModel pageModel
    readonly property var t: pageModel.texts
    spacing: 16
    Component.onDestruction: pageModel.stopAllRecording()
    // A recording ends, with nothing stored, as soon as the window is left: the listener is
    // silenced while a keycap records and must not stay so for the rest of the desktop.
    readonly property bool windowInUse: Window.active && Window.visibility !== Window.Minimized
                                        && Window.visibility !== Window.Hidden
    onWindowInUseChanged: if (!windowInUse) pageModel.stopAllRecording()

    RowLayout {
        width: parent.width
        LineText {
            text: page.t.title
            font: Theme.titleFont
            color: Theme.textPrimary
            Glow { color: Theme.at(Theme.accent, 0.4); blurRadius: 12; shapeRadius: 8 }
        }
        Item { Layout.fillWidth: true }
        AbstractButton {
            objectName: "restoreDefaults"
            focusPolicy: Qt.NoFocus
            leftPadding: 10
            rightPadding: 10
            topPadding: 6
            bottomPadding: 6
            onClicked: page.pageModel.restoreDefaults()
            background: Item { GlassSurface { kind: GlassBackground.Field; cornerRadius: 10 } }
            contentItem: LineText {
                text: page.t.restoreDefaults
                font: Theme.withWeight(Theme.captionFont, Font.DemiBold)
                color: Theme.textSecondary
            }
        }
        HotkeysStatusPill {
            objectName: "statusPill"
            isEnabled: page.pageModel.hotkeysEnabled
            enabledText: page.t.enabled
            disabledText: page.t.disabled
        }
    }
    SettingCardToggle {
        objectName: "globalCard"
        width: parent.width
        isOn: page.pageModel.hotkeysEnabled
        title: page.t.globalTitle
        subtitle: page.t.globalSubtitle
        icon: "keyboard.fill"
        iconColor: Qt.rgba(0.48, 0.82, 0.95, 1)
        onToggled: (on) => page.pageModel.setHotkeysEnabled(on)
    }
    Column {
        objectName: "cardList"
        width: parent.width
        spacing: 16
        opacity: page.pageModel.hotkeysEnabled ? 1.0 : 0.55
        Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
        Repeater {
            model: page.pageModel.cards
            HotkeyCardRow {
                width: parent.width
                pageModel: page.pageModel
            }
        }
    }
}
