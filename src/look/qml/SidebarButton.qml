import QtQuick
import QtQuick.Controls.Basic
import Tessaryn.Look

// A round icon button of the sidebar; no hover state, the tooltip belongs to the sidebar.
AbstractButton {
    id: button
    property string symbol
    property bool isSelected: false
    implicitWidth: 46
    implicitHeight: 46
    hoverEnabled: true
    focusPolicy: Qt.NoFocus

    background: Rectangle {
        radius: width / 2
        color: button.isSelected ? Theme.at(Theme.accent, 0.18) : Qt.rgba(1, 1, 1, 0.06)
        border.width: 1
        border.color: button.isSelected ? Theme.at(Theme.accent, 0.6) : Theme.hairline
        Glow {
            visible: button.isSelected
            color: Theme.at(Theme.accent, 0.55)
            blurRadius: 10
            shapeRadius: width / 2
        }
    }
    contentItem: SymbolIcon {
        symbol: button.symbol
        size: 18
        weight: Font.DemiBold
        color: button.isSelected ? Theme.accent : Theme.textSecondary
    }
}
