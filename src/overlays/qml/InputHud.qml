import QtQuick
import Tessaryn.Look
import Tessaryn.Overlays

Window {
    id: root
    required property InputHUDViewModel model
    // The clear room around the panel that its shadows fall into (none when opaque).
    property var insets: ({left: 0, top: 0, right: 0, bottom: 0})
    width: 200
    height: 60
    color: "transparent"

    readonly property bool opaque: model.opaque
    readonly property bool animated: model.animated
    readonly property color cardFill: opaque ? HudPalette.opaqueCardFill : HudPalette.cardFill
    readonly property color stateColor: HudPalette.toneColor(model.tone)

    // A card frame: material, rounded 20, outlined in the accent, with a soft shadow below.
    // Opaque windows fill it out.
    component Card: Rectangle {
        property color accent: "white"
        default property alias content: inner.data
        anchors.centerIn: parent
        width: root.opaque ? panel.width : inner.childrenRect.width + 24
        height: root.opaque ? panel.height : inner.childrenRect.height + 16
        radius: 20
        color: root.cardFill
        border.width: 1
        border.color: Qt.rgba(accent.r, accent.g, accent.b, 0.35)
        Glow { objectName: "shadow"; visible: !root.opaque; color: Qt.rgba(0, 0, 0, 0.12); blurRadius: 10; shapeRadius: 20; offsetY: 5 }
        Item {
            id: inner
            anchors.centerIn: parent
            width: childrenRect.width
            height: childrenRect.height
        }
    }

    // A repeating back-and-forth value between `from` and `to`. When it stops, the value
    // eases back to `rest` instead of staying wherever the breath had reached.
    component Breath: SequentialAnimation {
        id: breath
        property var target
        property string prop
        property real from
        property real to
        property real rest: from
        property int duration
        readonly property NumberAnimation settle: NumberAnimation {
            target: breath.target; property: breath.prop; to: breath.rest; duration: 250
            easing.type: Easing.OutQuad
        }
        loops: Animation.Infinite
        running: root.animated
        onRunningChanged: {
            if (running)
                settle.stop()
            else if (target)
                settle.restart()
        }
        NumberAnimation { target: breath.target; property: breath.prop; from: breath.from; to: breath.to; duration: breath.duration; easing.type: Easing.InOutQuad }
        NumberAnimation { target: breath.target; property: breath.prop; from: breath.to; to: breath.from; duration: breath.duration; easing.type: Easing.InOutQuad }
    }

    // A ring stroked with a sweep from clear to `tint` and back, turning once per `period`.
    component SweepRing: Canvas {
        property color tint: "white"
        property real peak: 0.5
        property real lineWidth: 1
        property int period: 2000
        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            var g = ctx.createConicalGradient(width / 2, height / 2, 0)
            g.addColorStop(0, Qt.rgba(tint.r, tint.g, tint.b, 0))
            g.addColorStop(0.5, Qt.rgba(tint.r, tint.g, tint.b, peak))
            g.addColorStop(1, Qt.rgba(tint.r, tint.g, tint.b, 0))
            ctx.strokeStyle = g
            ctx.lineWidth = lineWidth
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, width / 2 - lineWidth, 0, 2 * Math.PI)
            ctx.stroke()
        }
        RotationAnimation on rotation { from: 0; to: 360; duration: period; loops: Animation.Infinite; running: root.animated }
    }

    // A rounded square with a diagonal gradient (the card badges).
    component GradientBadge: Canvas {
        property color from: "white"
        property color to: "white"
        width: 34; height: 34
        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            var g = ctx.createLinearGradient(0, 0, width, height)
            g.addColorStop(0, from)
            g.addColorStop(1, to)
            ctx.fillStyle = g
            ctx.beginPath()
            ctx.roundedRect(0, 0, width, height, 10, 10)
            ctx.fill()
        }
    }

    component Titles: Column {
        property string title
        property string subtitle
        spacing: 2
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        Text { text: parent.title; font.pixelSize: 12; font.weight: Font.DemiBold; color: "white" }
        Text { text: parent.subtitle; font.pixelSize: 10; color: HudPalette.secondaryText }
    }

    component Glyph: Text {
        property string symbol
        font.family: root.model.iconFamily
        text: root.model.glyph(symbol)
    }

    // The panel itself, inside the room for its shadows.
    Item {
        id: panel
        anchors.fill: parent
        anchors.leftMargin: root.insets.left
        anchors.topMargin: root.insets.top
        anchors.rightMargin: root.insets.right
        anchors.bottomMargin: root.insets.bottom
    }

    Loader {
        id: look
        objectName: "look"
        anchors.fill: panel
        sourceComponent: {
            switch (root.model.look) {
            case "glassListening": return glassListening
            case "voiceListening": return voiceListening
            case "videoRecording": return videoRecording
            case "videoProcessing": return videoProcessing
            case "autoReply": return autoReply
            default: return statusCapsule
            }
        }
    }

    Component {
        id: statusCapsule
        Item {
            objectName: "statusCapsule"
            Rectangle {
                anchors.centerIn: parent
                width: root.opaque ? panel.width : capsuleRow.implicitWidth + 24
                height: root.opaque ? panel.height : capsuleRow.implicitHeight + 16
                radius: 20
                color: root.cardFill
                border.width: 1
                border.color: Qt.rgba(root.stateColor.r, root.stateColor.g, root.stateColor.b, 0.3)
                Glow { objectName: "shadow"; visible: !root.opaque; color: Qt.rgba(0, 0, 0, 0.10); blurRadius: 10; shapeRadius: 20; offsetY: 5 }
                Row {
                    id: capsuleRow
                    anchors.centerIn: parent
                    spacing: 8
                    Item {
                        width: 32; height: 32
                        anchors.verticalCenter: parent.verticalCenter
                        Rectangle {
                            id: badge
                            objectName: "stateBadge"
                            anchors.fill: parent
                            radius: 16
                            color: Qt.rgba(root.stateColor.r, root.stateColor.g, root.stateColor.b, 0.2)
                            Breath { target: badge; prop: "scale"; from: 1.0; to: 1.2; duration: 1000; running: root.model.pulsing }
                        }
                        Text {
                            id: stateSymbol
                            objectName: "stateSymbol"
                            anchors.centerIn: parent
                            font.family: root.model.iconFamily
                            font.pixelSize: 18
                            color: root.stateColor
                            text: root.model.symbol
                            // Turns once a second while thinking; a finished state stands upright.
                            readonly property bool spinning: root.model.rotating && root.animated
                            onSpinningChanged: {
                                if (spinning) {
                                    upright.stop()
                                    spin.restart()
                                } else {
                                    spin.stop()
                                    upright.restart()
                                }
                            }
                            Component.onCompleted: if (spinning) spin.start()
                            RotationAnimation { id: spin; target: stateSymbol; from: 0; to: 360; duration: 1000; loops: Animation.Infinite }
                            RotationAnimation { id: upright; target: stateSymbol; to: 0; duration: 250; direction: RotationAnimation.Shortest; easing.type: Easing.OutQuad }
                        }
                    }
                    Text {
                        objectName: "stateLabel"
                        visible: text.length > 0
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.model.label
                        font.pixelSize: 13
                        font.weight: Font.Medium
                        color: "white"
                    }
                }
            }
        }
    }

    Component {
        id: glassListening
        Item {
            objectName: "glassListening"
            Rectangle {
                anchors.centerIn: parent
                width: root.opaque ? panel.width : 52
                height: width
                radius: width / 2
                color: root.opaque ? root.cardFill : "transparent"
            }
            Item {
                width: 52; height: 52
                anchors.centerIn: parent
                Rectangle {
                    anchors.centerIn: parent
                    width: 28; height: 28; radius: 14
                    color: Qt.rgba(0.2, 0.2, 0.24, 0.85)
                    border.width: 0.8
                    border.color: Qt.rgba(1, 1, 1, 0.35)
                    gradient: Gradient {
                        GradientStop { position: 0; color: Qt.rgba(0.55, 0.55, 0.6, 0.9) }
                        GradientStop { position: 1; color: Qt.rgba(0.16, 0.16, 0.2, 0.9) }
                    }
                    Glow { objectName: "shadow"; color: Qt.rgba(0, 0, 0, 0.20); blurRadius: 4; shapeRadius: 14; offsetY: 2 }
                }
                SweepRing { anchors.centerIn: parent; width: 36; height: 36; tint: "white"; peak: 0.5; lineWidth: 1.1; period: 2600; opacity: 0.55 }
                Rectangle {
                    id: breathing
                    objectName: "breathingRing"
                    anchors.centerIn: parent
                    width: 44; height: 44; radius: 22
                    color: "transparent"
                    border.width: 1
                    border.color: Qt.rgba(1, 1, 1, 0.45)
                    opacity: 0.22
                    scale: 1.0
                    Breath { target: breathing; prop: "scale"; from: 0.92; to: 1.06; duration: 1400 }
                    Breath { target: breathing; prop: "opacity"; from: 0.08; to: 0.22; duration: 1400 }
                }
                Glyph { anchors.centerIn: parent; symbol: "waveform"; font.pixelSize: 12; color: Qt.rgba(1, 1, 1, 0.85) }
            }
        }
    }

    Component {
        id: voiceListening
        Item {
            objectName: "voiceListening"
            Card {
                accent: HudPalette.orange
                Column {
                    spacing: 6
                    Item {
                        width: 60; height: 60
                        anchors.horizontalCenter: parent.horizontalCenter
                        Rectangle {
                            anchors.centerIn: parent
                            width: 36; height: 36; radius: 18
                            color: Qt.rgba(0.2, 0.2, 0.24, 0.9)
                            border.width: 0.8
                            border.color: Qt.rgba(1, 1, 1, 0.35)
                            Glow { objectName: "shadow"; color: Qt.rgba(0, 0, 0, 0.18); blurRadius: 4; shapeRadius: 18; offsetY: 2 }
                        }
                        SweepRing { anchors.centerIn: parent; width: 48; height: 48; tint: HudPalette.orange; peak: 0.75; lineWidth: 1.2; period: 2200; opacity: 0.7 }
                        Rectangle {
                            id: voiceBreath
                            objectName: "breathingRing"
                            anchors.centerIn: parent
                            width: 58; height: 58; radius: 29
                            color: "transparent"
                            border.width: 1
                            border.color: Qt.rgba(HudPalette.orange.r, HudPalette.orange.g, HudPalette.orange.b, 0.35)
                            opacity: 0.25
                            Breath { target: voiceBreath; prop: "scale"; from: 0.92; to: 1.05; duration: 1100 }
                            Breath { target: voiceBreath; prop: "opacity"; from: 0.08; to: 0.25; duration: 1100 }
                        }
                        Row {
                            anchors.centerIn: parent
                            spacing: 3
                            Repeater {
                                model: 5
                                Rectangle {
                                    id: bar
                                    required property int index
                                    width: 3
                                    height: root.animated ? 6 : 6 + (index % 3) * 5
                                    radius: 1.5
                                    anchors.verticalCenter: parent.verticalCenter
                                    color: Qt.rgba(HudPalette.orange.r, HudPalette.orange.g, HudPalette.orange.b, 0.9)
                                    SequentialAnimation {
                                        running: root.animated
                                        PauseAnimation { duration: bar.index * 80 }
                                        SequentialAnimation {
                                            loops: Animation.Infinite
                                            NumberAnimation { target: bar; property: "height"; from: 6; to: 16; duration: 550; easing.type: Easing.InOutQuad }
                                            NumberAnimation { target: bar; property: "height"; from: 16; to: 6; duration: 550; easing.type: Easing.InOutQuad }
                                        }
                                    }
                                }
                            }
                        }
                    }
                    Text {
                        objectName: "transcript"
                        visible: root.model.transcript.length > 0
                        width: Math.min(implicitWidth, 180)
                        anchors.horizontalCenter: parent.horizontalCenter
                        horizontalAlignment: Text.AlignHCenter
                        text: root.model.transcript
                        font.pixelSize: 11
                        color: HudPalette.secondaryText
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                }
            }
        }
    }

    Component {
        id: videoRecording
        Item {
            objectName: "videoRecording"
            Card {
                accent: HudPalette.red
                Row {
                    spacing: 10
                    Item {
                        width: 32; height: 32
                        Rectangle {
                            id: recBadge
                            anchors.fill: parent; radius: 16
                            color: Qt.rgba(HudPalette.red.r, HudPalette.red.g, HudPalette.red.b, 0.18)
                            Breath { target: recBadge; prop: "scale"; from: 0.92; to: 1.08; duration: 900 }
                        }
                        Rectangle { anchors.centerIn: parent; width: 10; height: 10; radius: 5; color: HudPalette.red }
                    }
                    Titles { title: root.model.title; subtitle: root.model.subtitle }
                }
            }
        }
    }

    Component {
        id: videoProcessing
        Item {
            objectName: "videoProcessing"
            Card {
                accent: HudPalette.purple
                Row {
                    spacing: 10
                    Item {
                        width: 34; height: 34
                        GradientBadge {
                            id: filmBadge
                            from: Qt.rgba(HudPalette.purple.r, HudPalette.purple.g, HudPalette.purple.b, 0.7)
                            to: Qt.rgba(HudPalette.blue.r, HudPalette.blue.g, HudPalette.blue.b, 0.8)
                            Breath { target: filmBadge; prop: "scale"; from: 0.94; to: 1.06; duration: 1000 }
                        }
                        Glyph { anchors.centerIn: parent; symbol: "film.fill"; font.pixelSize: 17; color: "white" }
                    }
                    Titles { title: root.model.title; subtitle: root.model.subtitle }
                }
            }
        }
    }

    Component {
        id: autoReply
        Item {
            objectName: "autoReply"
            Card {
                accent: HudPalette.blue
                Row {
                    spacing: 10
                    Item {
                        width: 34; height: 34
                        GradientBadge {
                            id: replyBadge
                            from: Qt.rgba(HudPalette.blue.r, HudPalette.blue.g, HudPalette.blue.b, 0.65)
                            to: Qt.rgba(HudPalette.cyan.r, HudPalette.cyan.g, HudPalette.cyan.b, 0.85)
                            Breath { target: replyBadge; prop: "scale"; from: 0.94; to: 1.04; duration: 1100 }
                        }
                        Glyph { anchors.centerIn: parent; symbol: "bubble.left.and.bubble.right.fill"; font.pixelSize: 17; color: "white" }
                    }
                    Titles { title: root.model.title; subtitle: root.model.subtitle }
                }
            }
        }
    }
}
