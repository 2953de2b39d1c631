import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tessaryn.Look
import Tessaryn.Dashboard

// The History tab (always Chinese): applications on the left, the selected one's conversation
// on the right, the clear button at the top right.
Item {
    id: page
    objectName: "historyPage"
    required property HistoryPageModel pageModel
    // The dark scheme's semantic colours.
    readonly property color secondary: Qt.rgba(0.92, 0.92, 0.96, 0.6)
    readonly property color systemAccent: Qt.rgba(0.04, 0.52, 1, 1)
    readonly property color systemBlue: Qt.rgba(0.04, 0.52, 1, 1)
    readonly property color systemOrange: Qt.rgba(1, 0.62, 0.04, 1)
    readonly property color systemPurple: Qt.rgba(0.75, 0.35, 0.95, 1)

    SplitView {
        id: split
        anchors.fill: parent
        anchors.margins: 8
        orientation: Qt.Horizontal
        // A hairline to look at, a strip wide enough for the pointer to grab.
        handle: Item {
            id: divider
            objectName: "historyDivider"
            implicitWidth: 9
            readonly property bool hovered: SplitHandle.hovered
            readonly property bool pressed: SplitHandle.pressed
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: divider.hovered || divider.pressed ? 3 : 1
                height: parent.height
                radius: width / 2
                color: divider.pressed ? Theme.at(Theme.accent, 0.6)
                     : divider.hovered ? Theme.at(Theme.accent, 0.35) : Theme.hairline
            }
        }

        ColumnLayout {
            objectName: "historySidebar"
            SplitView.minimumWidth: 280
            SplitView.preferredWidth: 300
            spacing: 8

            RowLayout {
                Layout.fillWidth: true
                Layout.margins: 8
                Layout.bottomMargin: 0
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: search.implicitHeight + 16
                    radius: 8
                    color: Theme.at(page.secondary, 0.1 / 0.6)
                    RowLayout {
                        anchors.fill: parent
                        anchors.margins: 8
                        SymbolIcon { symbol: "magnifyingglass"; size: 16; color: page.secondary }
                        TextField {
                            id: search
                            objectName: "historySearch"
                            Layout.fillWidth: true
                            placeholderText: "搜索..."
                            placeholderTextColor: page.secondary
                            color: Theme.textPrimary
                            font: Theme.bodyFont
                            padding: 0
                            background: Item {}
                            onTextEdited: page.pageModel.searchText = text
                        }
                    }
                }
                AbstractButton {
                    id: trash
                    objectName: "clearHistory"
                    focusPolicy: Qt.NoFocus
                    hoverEnabled: true
                    padding: 6
                    contentItem: SymbolIcon { symbol: "trash"; size: 18; color: trash.hovered ? Theme.textPrimary : page.secondary }
                    background: Item {}
                    onClicked: page.pageModel.clearHistory()
                    TipText { visible: trash.hovered; text: "清除所有历史记录" }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 8
                Layout.rightMargin: 8
                Text { text: "筛选:"; color: page.secondary; font: Theme.captionFont }
                ComboBox {
                    id: filter
                    objectName: "intentFilter"
                    Layout.preferredWidth: 100
                    model: page.pageModel.filterLabels
                    font: Theme.captionFont
                    currentIndex: Math.max(0, page.pageModel.filterValues.indexOf(page.pageModel.filterIntent))
                    onActivated: (index) => page.pageModel.filterIntent = page.pageModel.filterValues[index]
                    background: Rectangle { radius: 6; color: Qt.rgba(1, 1, 1, 0.08); border.color: Theme.hairline }
                    contentItem: Text {
                        leftPadding: 8
                        text: filter.displayText
                        font: filter.font
                        color: Theme.textPrimary
                        verticalAlignment: Text.AlignVCenter
                    }
                    popup.background: Rectangle { color: Qt.rgba(0.06, 0.09, 0.16, 0.98); border.color: Theme.hairline; radius: 6 }
                    delegate: ItemDelegate {
                        required property int index
                        required property string modelData
                        width: filter.width
                        highlighted: filter.highlightedIndex === index
                        contentItem: Text { text: modelData; font: filter.font; color: Theme.textPrimary }
                        background: Rectangle { color: highlighted ? Theme.at(Theme.accent, 0.2) : "transparent" }
                    }
                }
                Item { Layout.fillWidth: true }
            }
            ColumnLayout {
                objectName: "historyEmpty"
                visible: page.pageModel.groups.count === 0
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 8
                // The spacers also take the width: a column of fixed-width items would stay as
                // narrow as its text, at the pane's left edge.
                Item { Layout.fillHeight: true; Layout.fillWidth: true }
                SymbolIcon { Layout.alignment: Qt.AlignHCenter; symbol: "clock.arrow.circlepath"; size: 32; color: page.secondary }
                Text { objectName: "historyEmptyText"; Layout.alignment: Qt.AlignHCenter; text: "暂无历史记录"; color: page.secondary; font: Theme.bodyFont }
                Item { Layout.fillHeight: true; Layout.fillWidth: true }
            }
            ListView {
                id: groupList
                objectName: "historyGroups"
                visible: page.pageModel.groups.count > 0
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                spacing: 2
                model: page.pageModel.groups
                delegate: HistoryAppRow {
                    width: groupList.width
                    secondary: page.secondary
                    selected: groupId === page.pageModel.selectedAppID
                    onClicked: page.pageModel.selectGroup(selected ? "" : groupId)
                }
            }
        }

        Item {
            objectName: "historyDetail"
            SplitView.minimumWidth: 320
            SplitView.fillWidth: true
            ColumnLayout {
                visible: !page.pageModel.hasSelection
                anchors.centerIn: parent
                SymbolIcon { Layout.alignment: Qt.AlignHCenter; symbol: "clock.arrow.circlepath"; size: 48; color: page.secondary }
                Text { objectName: "noSelection"; text: "选择一个应用查看对话"; color: page.secondary; font: Theme.bodyFont }
            }
            HistoryConversation {
                visible: page.pageModel.hasSelection
                anchors.fill: parent
                pageModel: page.pageModel
                secondary: page.secondary
                accent: page.systemAccent
                blue: page.systemBlue
                orange: page.systemOrange
                purple: page.systemPurple
            }
        }
    }
}
