import QtQuick
import Tessaryn.Look

// "Enabled" or "Disabled" in a capsule.
Item {
    id: pill
    property bool isEnabled: true
    property string enabledText
    property string disabledText
    implicitWidth: label.implicitWidth + 20
    implicitHeight: label.implicitHeight + 8
    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: pill.isEnabled ? Theme.at(Theme.successGreen, 0.2) : Qt.rgba(1, 1, 1, 0.08)
        border.width: 1
        border.color: pill.isEnabled ? Theme.at(Theme.successGreen, 0.4) : Theme.hairline
    }
    LineText {
        id: label
        objectName: "pillText"
        anchors.centerIn: parent
        text: pill.isEnabled ? pill.enabledText : pill.disabledText
        font: Theme.withWeight(Theme.captionFont, Font.Bold)
        color: pill.isEnabled ? Theme.successGreen : Theme.textTertiary
    }
}
