import QtQuick
import QtQuick.Controls.Basic
import Tessaryn.Look

// A switch tinted with the accent; it only reports flips (`toggled`), the owner decides.
// A checkable button rather than Qt's Switch: with accessibility active, Qt 6.4's Switch makes
// itself checkable inside its constructor, before the QML engine attaches its data, and the
// accessibility record made there is lost (about 1 KB for every switch built).
AbstractButton {
    id: control
    checkable: true
    padding: 0
    implicitWidth: 38
    implicitHeight: 22
    spacing: 0
    focusPolicy: Qt.NoFocus
    indicator: Rectangle {
        implicitWidth: 38
        implicitHeight: 22
        x: control.leftPadding
        y: (control.height - height) / 2
        radius: height / 2
        color: control.checked ? Theme.accent : Qt.rgba(1, 1, 1, 0.16)
        border.width: 1
        border.color: control.checked ? Theme.at(Theme.accent, 0.8) : Theme.hairline
        Behavior on color { ColorAnimation { duration: 150 } }
        Rectangle {
            width: 18
            height: 18
            radius: 9
            y: 2
            x: control.checked ? parent.width - width - 2 : 2
            color: "white"
            Behavior on x { NumberAnimation { duration: 150; easing.type: Easing.InOutQuad } }
        }
    }
    contentItem: Item {}
}
