import QtQuick
import QtQuick.Layouts
import Tessaryn.Look

// A caption over a text field; every edit is reported at once through `edited`.
ColumnLayout {
    id: root
    property string label
    property string placeholder
    property string text
    property alias echoMode: input.echoMode
    signal edited(string text)
    spacing: 6
    LineText {
        text: root.label
        font: Theme.captionFont
        color: Theme.textSecondary
    }
    GlassTextField {
        id: input
        objectName: "input"
        Layout.fillWidth: true
        placeholderText: root.placeholder
        shownText: root.text
        onTextEdited: root.edited(text)
    }
}
