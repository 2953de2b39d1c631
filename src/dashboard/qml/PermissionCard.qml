import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tessaryn.Look

// One permission: its name and purpose, then "Granted" or the "Allow" button.
Item {
    id: card
    property string title
    property string description
    property bool isGranted: false
    signal allow()
    width: parent ? parent.width : implicitWidth
    implicitHeight: Math.max(texts.implicitHeight, allow.implicitHeight) + 32
    GlassSurface { kind: GlassBackground.Card; cornerRadius: 18 }
    Item {
        id: row
        anchors.fill: parent
        anchors.margins: 16
        ColumnLayout {
            id: texts
            anchors.left: parent.left
            anchors.right: allow.left
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            Text { text: card.title; font: Theme.titleFont; color: Theme.textPrimary }
            Text { text: card.description; font: Theme.captionFont; color: Theme.textSecondary }
        }
        Rectangle {
            objectName: "grantedBadge"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: card.isGranted
            implicitWidth: granted.implicitWidth + 20
            implicitHeight: granted.implicitHeight + 8
            radius: 8
            color: Theme.at(Theme.successGreen, 0.2)
            Text { id: granted; anchors.centerIn: parent; text: "Granted"; font: Theme.withWeight(Theme.captionFont, Font.Bold); color: Theme.successGreen }
        }
        AbstractButton {
            id: allow
            objectName: "allowButton"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: !card.isGranted
            focusPolicy: Qt.NoFocus
            leftPadding: 14
            rightPadding: 14
            topPadding: 6
            bottomPadding: 6
            onClicked: card.allow()
            background: Rectangle {
                radius: height / 2
                border.width: 1
                border.color: Qt.rgba(1, 1, 1, 0.45)
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: Theme.accent }
                    GradientStop { position: 1; color: Theme.accentBlue }
                }
                Glow { color: Theme.at(Theme.accent, 0.45); blurRadius: 6; shapeRadius: parent.height / 2 }
            }
            contentItem: Text { text: "Allow"; font: Theme.withWeight(Theme.captionFont, Font.Bold); color: "white" }
        }
    }
}
