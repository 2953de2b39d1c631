import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tessaryn.Look
import Tessaryn.Dashboard

// The selected application's requests as a conversation, oldest first.
ColumnLayout {
    id: conversation
    objectName: "historyConversation"
    required property HistoryPageModel pageModel
    property color secondary
    property color accent
    property color blue
    property color orange
    property color purple
    spacing: 0

    RowLayout {
        Layout.fillWidth: true
        Layout.margins: 12
        Layout.bottomMargin: 8
        ColumnLayout {
            spacing: 4
            Text { objectName: "conversationTitle"; text: conversation.pageModel.selectedName; font: Theme.withWeight(Theme.bodyFont, Font.Bold); color: Theme.textPrimary }
            Text { visible: text.length > 0; text: conversation.pageModel.selectedBundleID; font.pixelSize: 10; font.family: Theme.sansFamily; color: conversation.secondary }
        }
        Item { Layout.fillWidth: true }
        Text { text: conversation.pageModel.selectedCount; font: Theme.captionFont; color: conversation.secondary }
    }
    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.hairline }
    ListView {
        id: turns
        objectName: "conversationTurns"
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        spacing: 18
        topMargin: 12
        bottomMargin: 12
        leftMargin: 12
        rightMargin: 12
        model: conversation.pageModel.turns
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
        delegate: HistoryTurn {
            width: turns.width - 24
            view: conversation
        }
    }
}
