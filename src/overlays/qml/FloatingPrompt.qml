import QtQuick
import QtQuick.Controls
import Tessaryn.Look
import Tessaryn.Overlays

Window {
    id: root
    required property FloatingInputModel model
    // The clear room around the panel that its shadow falls into (none when opaque).
    property var insets: ({left: 0, top: 0, right: 0, bottom: 0})
    width: 420
    height: 72
    color: "transparent"

    Rectangle {
        id: frame
        anchors.fill: parent
        anchors.leftMargin: root.insets.left
        anchors.topMargin: root.insets.top
        anchors.rightMargin: root.insets.right
        anchors.bottomMargin: root.insets.bottom
        radius: 16
        color: root.model.opaque ? "#1f1f24" : Qt.rgba(0.12, 0.12, 0.14, 0.92)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.2)

        Glow { objectName: "shadow"; visible: !root.model.opaque; color: Qt.rgba(0, 0, 0, 0.25); blurRadius: 12; shapeRadius: 16; offsetY: 6 }

        // Dragging the background moves the panel.
        DragHandler {
            target: null
            onActiveChanged: if (active) root.startSystemMove()
        }

        Column {
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            anchors.topMargin: 8
            anchors.bottomMargin: 6
            spacing: 4

            TextField {
                id: field
                objectName: "promptField"
                width: parent.width
                height: 38
                text: root.model.text
                onTextEdited: root.model.text = text
                placeholderText: root.model.placeholder
                placeholderTextColor: Qt.rgba(1, 1, 1, 0.45)
                font.pixelSize: 14
                font.weight: Font.Medium
                color: "white"
                leftPadding: 12
                rightPadding: 12
                topPadding: 8
                bottomPadding: 8
                background: Rectangle {
                    radius: 12
                    color: Qt.rgba(1, 1, 1, 0.12)
                }
                onAccepted: root.model.submit()
                Keys.onEscapePressed: root.model.cancel()
            }
            Text {
                objectName: "promptHint"
                text: root.model.hint
                font.pixelSize: 11
                color: Qt.rgba(1, 1, 1, 0.55)
            }
        }
    }

    function focusField() {
        Qt.callLater(function() { root.requestActivate(); field.forceActiveFocus() })
    }
    Connections {
        target: root.model
        function onFocusTokenChanged() { root.focusField() }
        function onTextChanged() { if (field.text !== root.model.text) field.text = root.model.text }
    }
    onVisibleChanged: if (visible) focusField()
}
