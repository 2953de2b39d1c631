import QtQuick
import Tessaryn.Look
import Tessaryn.Overlays

Window {
    id: root
    required property HotkeyStatusHUDModel model
    // The clear room around the panel for its shadow and pulse ring (none when opaque).
    property var insets: ({left: 0, top: 0, right: 0, bottom: 0})
    width: 260
    height: 80
    color: "transparent"

    // The controller fades the content (window opacity needs a compositor).
    function fadeTo(value, duration) {
        fade.stop()
        if (duration <= 0 || !model.animated) { content.opacity = value; return }
        fade.to = value
        fade.duration = duration
        fade.start()
    }

    Item {
        id: content
        objectName: "noticeContent"
        anchors.fill: parent
        anchors.leftMargin: root.insets.left
        anchors.topMargin: root.insets.top
        anchors.rightMargin: root.insets.right
        anchors.bottomMargin: root.insets.bottom
        opacity: 0
        property real glowLevel: 0
        property real pulseLevel: 0
        readonly property color accent: root.model.isEnabled ? HudPalette.enabledAccent : HudPalette.disabledAccent

        NumberAnimation { id: fade; target: content; property: "opacity" }

        function animatePulse() {
            glowLevel = 0
            pulseLevel = 0
            if (!root.model.animated) { glowLevel = 1; pulseLevel = 1; return }
            glowAnim.restart()
            pulseAnim.restart()
        }
        Connections {
            target: root.model
            function onTriggerChanged() { content.animatePulse() }
        }
        NumberAnimation { id: glowAnim; target: content; property: "glowLevel"; from: 0; to: 1; duration: 180; easing.type: Easing.OutQuad }
        NumberAnimation { id: pulseAnim; target: content; property: "pulseLevel"; from: 0; to: 1; duration: 900; easing.type: Easing.OutQuad }

        // The pulse ring.
        Rectangle {
            anchors.centerIn: parent
            width: 120; height: 120; radius: 60
            color: "transparent"
            visible: !root.model.opaque
            border.width: 2
            border.color: Qt.rgba(content.accent.r, content.accent.g, content.accent.b, 0.45)
            scale: 0.85 + 0.30 * content.pulseLevel
            opacity: 0.5 * (1 - content.pulseLevel)
        }

        // The capsule.
        Rectangle {
            id: capsule
            anchors.centerIn: parent
            width: root.model.opaque ? parent.width : row.implicitWidth + 32
            height: root.model.opaque ? parent.height : row.implicitHeight + 20
            radius: 18
            color: root.model.opaque ? Qt.rgba(0.09, 0.09, 0.1, 1)
                                     : Qt.rgba(0.08, 0.08, 0.09, 0.62 + 0.1 * content.glowLevel)
            border.width: 1
            border.color: Qt.rgba(content.accent.r, content.accent.g, content.accent.b,
                                  0.25 + 0.35 * content.glowLevel)

            // The accent shadow, brighter while the glow is up.
            Glow {
                objectName: "shadow"
                visible: !root.model.opaque
                color: Qt.rgba(content.accent.r, content.accent.g, content.accent.b, 0.3 + 0.2 * content.glowLevel)
                blurRadius: 12
                shapeRadius: 18
                offsetY: 6
            }

            Row {
                id: row
                anchors.centerIn: parent
                spacing: 10
                Rectangle {
                    width: 28; height: 28; radius: 14
                    anchors.verticalCenter: parent.verticalCenter
                    color: Qt.rgba(content.accent.r, content.accent.g, content.accent.b, 0.16)
                    border.width: 1
                    border.color: Qt.rgba(content.accent.r, content.accent.g, content.accent.b, 0.45)
                    Text {
                        anchors.centerIn: parent
                        font.family: root.model.iconFamily
                        font.pixelSize: 17
                        color: content.accent
                        text: root.model.symbol
                    }
                }
                Text {
                    objectName: "noticeText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.model.text
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: Qt.rgba(1, 1, 1, 0.95)
                }
            }
        }
    }
}
