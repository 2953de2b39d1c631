import QtQuick
import QtQuick.Layouts
import Tessaryn.Look
import Tessaryn.Dashboard

// The six tab buttons on the sidebar glass, with a hairline on the trailing edge.
Item {
    id: sidebar
    required property DashboardModel model

    GlassBackground { anchors.fill: parent; kind: GlassBackground.Sidebar; cornerRadius: 0 }
    EdgeBorder { anchors.fill: parent; edges: EdgeBorder.Trailing; color: Theme.hairline }

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        y: 36 + 22
        spacing: 22
        Repeater {
            model: sidebar.model.tabSymbols
            SidebarButton {
                required property int index
                required property string modelData
                objectName: "tab" + index
                symbol: modelData
                isSelected: sidebar.model.selection === index
                onClicked: sidebar.model.select(index)
                TipText { visible: parent.hovered; text: sidebar.model.tabTitles[parent.index] }
            }
        }
    }
}
