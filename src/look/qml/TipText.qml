import QtQuick
import QtQuick.Controls.Basic
import Tessaryn.Look

// The dark tooltip look shared by the windows.
ToolTip {
    id: tip
    delay: 500
    font: Theme.captionFont
    contentItem: Text {
        text: tip.text
        font: tip.font
        color: Theme.textPrimary
    }
    background: Rectangle {
        color: Qt.rgba(0.06, 0.09, 0.16, 0.96)
        border.color: Theme.hairline
        radius: 6
    }
}
