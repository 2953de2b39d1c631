import QtQuick
import QtQuick.Controls.Basic
import Tessaryn.Look
import Tessaryn.Dashboard

// A provider's logo disc and name; the green badge marks a provider that is on. A click only
// picks the section shown.
AbstractButton {
    id: button
    property string imageName
    property string title
    property bool isSelected: false
    property bool isOn: false
    property color tint: Theme.accent
    focusPolicy: Qt.NoFocus
    implicitHeight: column.implicitHeight
    background: Item {}
    contentItem: Item {}
    Column {
        id: column
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 6
        Item {
            width: 52
            height: 52
            anchors.horizontalCenter: parent.horizontalCenter
            Rectangle {
                anchors.fill: parent
                radius: 26
                color: button.isSelected ? Theme.at(button.tint, 0.2) : Qt.rgba(1, 1, 1, 0.06)
                border.width: 1
                border.color: button.isSelected ? Theme.at(button.tint, 0.7) : Theme.hairline
            }
            ProviderLogo {
                anchors.centerIn: parent
                width: 26
                height: 26
                name: button.imageName
                color: button.isSelected ? button.tint : Theme.textSecondary
            }
            Rectangle {
                objectName: "badge"
                visible: button.isOn
                width: 10
                height: 10
                radius: 5
                x: parent.width - width + 6
                y: -6
                color: Theme.successGreen
                border.width: 1
                border.color: Theme.at(Theme.panelFill, 0.8)
            }
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: button.title
            font: Theme.captionFont
            color: button.isSelected ? Theme.textPrimary : Theme.textSecondary
        }
    }
}
