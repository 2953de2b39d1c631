import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tessaryn.Look

// A glass card with an icon tile, a title, an optional subtitle and a switch; lit while on.
// It writes nothing itself: `toggled(on)` tells the page.
Item {
    id: card
    property bool isOn: false
    property string title
    property string subtitle
    property string icon
    property color iconColor: Theme.accent
    signal toggled(bool on)

    implicitHeight: row.implicitHeight + 2 * 16
    implicitWidth: row.implicitWidth + 2 * 16

    GlassSurface { kind: GlassBackground.Card; cornerRadius: 18; highlighted: card.isOn }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 16
        spacing: 16
        Rectangle {
            Layout.preferredWidth: 36
            Layout.preferredHeight: 36
            radius: 18
            color: Theme.at(card.iconColor, 0.18)
            border.width: 1
            border.color: Theme.at(card.iconColor, 0.5)
            Glow { color: Theme.at(card.iconColor, 0.5); blurRadius: 8; shapeRadius: width / 2 }
            SymbolIcon {
                anchors.centerIn: parent
                symbol: card.icon
                size: 18
                weight: Font.DemiBold
                color: card.iconColor
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            LineText {
                Layout.fillWidth: true
                text: card.title
                font: Theme.titleFont
                color: Theme.textPrimary
                elide: Text.ElideRight
            }
            LineText {
                Layout.fillWidth: true
                visible: card.subtitle.length > 0
                text: card.subtitle
                font: Theme.captionFont
                color: Theme.textSecondary
                wrapMode: Text.WordWrap
            }
        }
        GlassSwitch {
            objectName: "cardSwitch"
            checked: card.isOn
            onToggled: { const on = checked; checked = Qt.binding(() => card.isOn); card.toggled(on) }
        }
    }
}
