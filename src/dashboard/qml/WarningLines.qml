import QtQuick
import QtQuick.Layouts
import Tessaryn.Look

// One warning line per text, in the warning colour.
ColumnLayout {
    id: lines
    property var texts: []
    Layout.fillWidth: true
    visible: texts.length > 0
    spacing: 4
    Repeater {
        model: lines.texts
        LineText {
            required property string modelData
            Layout.fillWidth: true
            text: modelData
            font: Theme.captionFont
            color: Theme.warningRed
            wrapMode: Text.WordWrap
        }
    }
}
