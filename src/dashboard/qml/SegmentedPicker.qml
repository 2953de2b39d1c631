import QtQuick
import QtQuick.Controls.Basic
import Tessaryn.Look

// Two or more exclusive segments; `chosen(index)` tells the page, which decides.
Rectangle {
    id: picker
    property var segments: []
    property int currentIndex: 0
    signal chosen(int index)
    implicitHeight: 30
    radius: 8
    color: Qt.rgba(0, 0, 0, 0.32)
    border.width: 1
    border.color: Theme.hairline
    Row {
        anchors.fill: parent
        anchors.margins: 2
        Repeater {
            model: picker.segments
            AbstractButton {
                required property int index
                required property string modelData
                objectName: "segment" + index
                width: (picker.width - 4) / picker.segments.length
                height: parent.height
                focusPolicy: Qt.NoFocus
                onClicked: picker.chosen(index)
                background: Rectangle {
                    radius: 6
                    color: picker.currentIndex === parent.index ? Theme.at(Theme.accent, 0.28) : "transparent"
                    border.width: picker.currentIndex === parent.index ? 1 : 0
                    border.color: Theme.at(Theme.accent, 0.6)
                }
                contentItem: LineText {
                    text: parent.modelData
                    font: Theme.withWeight(Theme.captionFont, Font.DemiBold)
                    color: picker.currentIndex === parent.index ? Theme.textPrimary : Theme.textSecondary
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }
            }
        }
    }
}
