import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tessaryn.Look
import Tessaryn.Dashboard

// Donate, Help, the product line and Done.
Item {
    id: bar
    objectName: "bottomBar"
    required property DashboardModel model
    signal done()
    implicitHeight: row.implicitHeight + 24

    GlassBackground { anchors.fill: parent; kind: GlassBackground.Bar; cornerRadius: 0 }
    EdgeBorder { anchors.fill: parent; edges: EdgeBorder.Top; color: Theme.hairline }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.topMargin: 12
        anchors.bottomMargin: 12
        spacing: 10
        AbstractButton {
            id: donate
            objectName: "donateButton"
            visible: bar.model.canDonate
            focusPolicy: Qt.NoFocus
            hoverEnabled: true
            leftPadding: 12
            rightPadding: 12
            topPadding: 6
            bottomPadding: 6
            onClicked: bar.model.donate()
            background: Rectangle {
                radius: 12
                color: Theme.donateBlue
                border.width: 1
                border.color: Qt.rgba(1, 1, 1, 0.2)
            }
            contentItem: Row {
                spacing: 6
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "heart.fill"; size: 12; weight: Font.DemiBold; color: "white"
                }
                LineText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: bar.model.texts.donate
                    font: Theme.withWeight(Theme.captionFont, Font.DemiBold)
                    color: "white"
                }
            }
            TipText { visible: donate.hovered; text: bar.model.texts.donateTooltip }
        }
        AbstractButton {
            id: help
            objectName: "helpButton"
            focusPolicy: Qt.NoFocus
            hoverEnabled: true
            onClicked: bar.model.openHelp()
            contentItem: SymbolIcon { symbol: "questionmark.circle.fill"; size: 18; color: Theme.accent }
            background: null
            TipText { visible: help.hovered; text: bar.model.texts.helpTooltip }
        }
        SymbolIcon { symbol: "bolt.fill"; size: 14; color: Theme.accent }
        LineText {
            text: "Tessaryn"
            font: Theme.withWeight(Theme.bodyFont, Font.DemiBold)
            color: Theme.textPrimary
        }
        LineText {
            text: bar.model.texts.active
            font: Theme.captionFont
            color: Theme.textSecondary
        }
        Item { Layout.fillWidth: true }
        AbstractButton {
            objectName: "doneButton"
            focusPolicy: Qt.NoFocus
            leftPadding: 22
            rightPadding: 22
            topPadding: 7
            bottomPadding: 7
            onClicked: bar.done()
            background: Item {
                GlassSurface { kind: GlassBackground.Field; cornerRadius: 16 }
                Rectangle {
                    anchors.fill: parent
                    radius: 16
                    color: "transparent"
                    border.width: 1
                    border.color: Theme.at(Theme.accent, 0.5)
                }
            }
            contentItem: LineText {
                text: bar.model.texts.done
                font: Theme.withWeight(Theme.bodyFont, Font.DemiBold)
                color: Theme.textPrimary
            }
        }
    }
}
