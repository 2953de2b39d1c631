import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tessaryn.Look

// A learning button: a spinner while its run is active, a symbol and a title on field glass.
AbstractButton {
    id: button
    property bool isActive: false
    property string symbol
    focusPolicy: Qt.NoFocus
    leftPadding: 14
    rightPadding: 14
    topPadding: 9
    bottomPadding: 9
    opacity: enabled ? 1 : 0.6
    background: Item {
        GlassSurface { kind: GlassBackground.Field; cornerRadius: 12 }
        Rectangle { anchors.fill: parent; radius: 12; color: "transparent"; border.width: 1; border.color: Theme.hairline }
    }
    contentItem: RowLayout {
        spacing: 8
        BusyIndicator {
            visible: button.isActive
            running: button.isActive
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
            scale: 0.7
        }
        SymbolIcon { symbol: button.symbol; size: 16; color: Theme.textPrimary }
        LineText {
            text: button.text
            font: Theme.withWeight(Theme.bodyFont, Font.DemiBold)
            color: Theme.textPrimary
        }
    }
}
