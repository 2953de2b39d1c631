import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tessaryn.Look
import Tessaryn.Dashboard

// The guide over the whole window: a click on the dimmed backdrop or the close button closes
// it; clicks on the panel stay there.
Item {
    id: overlay
    objectName: "helpOverlay"
    required property DashboardModel model

    Rectangle {
        objectName: "helpBackdrop"
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.6)
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            onClicked: overlay.model.closeHelp()
            onWheel: (wheel) => wheel.accepted = true
        }
    }

    Item {
        id: panel
        objectName: "helpPanel"
        width: 480
        height: 440
        anchors.centerIn: parent
        Glow { color: Theme.shadowColor; blurRadius: 40; shapeRadius: 20; offsetY: 20 }
        Rectangle {
            anchors.fill: parent
            radius: 20
            color: Qt.rgba(0.03, 0.05, 0.10, 0.92)
        }
        Rectangle {
            anchors.fill: parent
            radius: 20
            color: Theme.panelFill
            border.width: 1
            border.color: Theme.hairline
        }
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
        }
        ColumnLayout {
            anchors.fill: parent
            spacing: 0
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                Layout.topMargin: 24
                Layout.bottomMargin: 16
                Text {
                    objectName: "helpTitle"
                    text: overlay.model.helpTitle
                    font: Theme.titleFont
                    color: Theme.textPrimary
                }
                Item { Layout.fillWidth: true }
                AbstractButton {
                    objectName: "helpClose"
                    focusPolicy: Qt.NoFocus
                    onClicked: overlay.model.closeHelp()
                    background: null
                    contentItem: SymbolIcon { symbol: "xmark.circle.fill"; size: 20; color: Theme.textSecondary }
                }
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                color: Theme.hairline
            }
            GlassScrollView {
                objectName: "helpScroll"
                cornerRadius: 20
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 24
                Repeater {
                    model: overlay.model.helpSections
                    Column {
                        required property var modelData
                        width: parent.width
                        spacing: 12
                        Text {
                            text: parent.modelData.title
                            font: Theme.withWeight(Theme.bodyFont, Font.DemiBold)
                            color: Theme.accent
                        }
                        Column {
                            width: parent.width
                            spacing: 8
                            Repeater {
                                model: parent.parent.modelData.items
                                Row {
                                    required property string modelData
                                    width: parent.width
                                    spacing: 10
                                    Rectangle {
                                        y: 6
                                        width: 6
                                        height: 6
                                        radius: 3
                                        color: Theme.at(Theme.accent, 0.6)
                                    }
                                    Text {
                                        width: parent.width - 16
                                        text: parent.modelData
                                        font: Theme.captionFont
                                        color: Theme.textSecondary
                                        wrapMode: Text.WordWrap
                                    }
                                }
                            }
                        }
                        Text {
                            objectName: "helpNote"
                            visible: text.length > 0
                            width: parent.width
                            text: parent.modelData.note
                            font: Theme.captionFont
                            color: Theme.textTertiary
                            wrapMode: Text.WordWrap
                        }
                    }
                }
            }
        }
    }
}
