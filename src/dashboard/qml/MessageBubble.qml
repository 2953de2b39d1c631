import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tessaryn.Look

// A chat bubble: the request and the edit on the right, the answer on the left; the answer
// offers "复制输出" while it has text.
RowLayout {
    id: bubble
    property string text
    property string role: "user"
    property string imageUrl
    property var view
    readonly property bool assistant: role === "assistant"
    Layout.fillWidth: true
    spacing: 8

    Item { visible: !bubble.assistant; Layout.fillWidth: true; Layout.minimumWidth: 40 }
    Rectangle {
        id: body
        Layout.maximumWidth: 420
        Layout.preferredWidth: Math.min(420, content.implicitWidth + 20)
        implicitHeight: content.implicitHeight + 20
        radius: 10
        color: bubble.role === "user" ? Theme.at(bubble.view.secondary, 0.12 / 0.6)
             : bubble.role === "assistant" ? Theme.at(bubble.view.accent, 0.15)
             : Theme.at(bubble.view.blue, 0.15)
        ColumnLayout {
            id: content
            x: 10
            y: 10
            width: body.width - 20
            spacing: 6
            Text {
                Layout.alignment: bubble.assistant ? Qt.AlignLeft : Qt.AlignRight
                text: bubble.role === "user" ? "你" : bubble.role === "assistant" ? "AI" : "用户编辑后"
                font.pixelSize: 10
                font.family: Theme.sansFamily
                color: bubble.view.secondary
            }
            Rectangle {
                visible: bubble.imageUrl.length > 0
                Layout.alignment: bubble.assistant ? Qt.AlignLeft : Qt.AlignRight
                implicitWidth: Math.min(360, image.implicitWidth > 0 ? image.implicitWidth : 360)
                implicitHeight: Math.min(240, image.implicitWidth > 0 ? implicitWidth * image.implicitHeight / image.implicitWidth : 240)
                radius: 8
                clip: true
                color: Theme.at(bubble.view.secondary, 0.08 / 0.6)
                Image {
                    id: image
                    objectName: "bubbleImage"
                    anchors.fill: parent
                    source: bubble.imageUrl
                    fillMode: Image.PreserveAspectFit
                    asynchronous: true
                }
            }
            // The text's own width, unwrapped: a wrapping TextEdit reports the width it was
            // last wrapped to, which would keep a short text wrapped.
            Text {
                id: natural
                visible: false
                text: bubble.text
                textFormat: Text.PlainText
                font: Theme.bodyFont
            }
            TextEdit {
                objectName: "bubbleText"
                visible: bubble.text.length > 0
                Layout.fillWidth: true
                Layout.preferredWidth: Math.min(400, Math.ceil(natural.implicitWidth) + 1)
                horizontalAlignment: bubble.assistant ? TextEdit.AlignLeft : TextEdit.AlignRight
                text: bubble.text
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                font: Theme.bodyFont
                color: Theme.textPrimary
                selectionColor: Theme.at(Theme.accent, 0.5)
            }
        }
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.RightButton
            enabled: bubble.assistant && bubble.text.length > 0
            onClicked: (mouse) => menu.popup()
        }
        Menu {
            id: menu
            objectName: "bubbleMenu"
            background: Rectangle { implicitWidth: 140; color: Qt.rgba(0.06, 0.09, 0.16, 0.98); border.color: Theme.hairline; radius: 6 }
            MenuItem {
                id: copyItem
                objectName: "copyOutput"
                text: "复制输出"
                contentItem: Text { text: copyItem.text; font: Theme.bodyFont; color: Theme.textPrimary }
                background: Rectangle { color: copyItem.highlighted ? Theme.at(Theme.accent, 0.2) : "transparent" }
                onTriggered: bubble.view.pageModel.copyToPasteboard(bubble.text)
            }
        }
    }
    Item { visible: bubble.assistant; Layout.fillWidth: true; Layout.minimumWidth: 40 }
}
