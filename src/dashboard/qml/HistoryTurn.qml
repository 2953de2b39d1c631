import QtQuick
import QtQuick.Layouts
import Tessaryn.Look

// One answered request: its intent, time and window, then the request, the answer, the
// user's edit and the status marks.
ColumnLayout {
    id: turn
    required property string entryId
    required property string intentLabel
    required property string time
    required property string windowTitle
    required property string inputText
    required property string assistantText
    required property string imageUrl
    required property string editedText
    required property bool reverted
    required property bool edited
    required property string retryText
    property var view
    objectName: "turn_" + entryId
    spacing: 10

    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        Rectangle {
            visible: turn.intentLabel.length > 0
            implicitWidth: badge.implicitWidth + 12
            implicitHeight: badge.implicitHeight + 4
            radius: 4
            color: Theme.at(turn.view.accent, 0.2)
            Text { id: badge; objectName: "intentBadge"; anchors.centerIn: parent; text: turn.intentLabel; font.pixelSize: 10; font.family: Theme.sansFamily; color: Theme.textPrimary }
        }
        Text { text: turn.time; font.pixelSize: 10; font.family: Theme.sansFamily; color: turn.view.secondary }
        Text { Layout.fillWidth: true; visible: turn.windowTitle.length > 0; text: turn.windowTitle; font.pixelSize: 10; font.family: Theme.sansFamily; color: turn.view.secondary; elide: Text.ElideRight; maximumLineCount: 1 }
    }
    MessageBubble {
        objectName: "userBubble"
        text: turn.inputText
        role: "user"
        view: turn.view
    }
    MessageBubble {
        objectName: "assistantBubble"
        text: turn.assistantText
        role: "assistant"
        imageUrl: turn.imageUrl
        view: turn.view
    }
    MessageBubble {
        objectName: "editedBubble"
        visible: turn.editedText.length > 0
        text: turn.editedText
        role: "edited"
        view: turn.view
    }
    RowLayout {
        objectName: "statusLine"
        visible: turn.reverted || turn.edited || turn.retryText.length > 0
        spacing: 16
        Row {
            visible: turn.reverted
            spacing: 3
            SymbolIcon { symbol: "arrow.uturn.backward"; size: 11; color: turn.view.orange }
            Text { text: "已撤销"; font.pixelSize: 10; font.family: Theme.sansFamily; color: turn.view.orange }
        }
        Row {
            visible: turn.edited
            spacing: 3
            SymbolIcon { symbol: "pencil"; size: 11; color: turn.view.blue }
            Text { text: "已编辑"; font.pixelSize: 10; font.family: Theme.sansFamily; color: turn.view.blue }
        }
        Row {
            visible: turn.retryText.length > 0
            spacing: 3
            SymbolIcon { symbol: "arrow.clockwise"; size: 11; color: turn.view.purple }
            Text { text: turn.retryText; font.pixelSize: 10; font.family: Theme.sansFamily; color: turn.view.purple }
        }
    }
}
