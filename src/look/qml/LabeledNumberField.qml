import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tessaryn.Look

// A caption over a fixed-width number field and an optional suffix. The field shows
// `valueText` (the owner's formatted value); Return or leaving the field hands the typed text
// to the owner through `committed`, which parses it and keeps the value when it cannot.
ColumnLayout {
    id: root
    property string label
    property string placeholder
    property string valueText
    property string suffix
    property real fieldWidth: 70
    property string toolTip
    signal committed(string text)
    spacing: 6
    LineText {
        text: root.label
        font: Theme.captionFont
        color: Theme.textSecondary
    }
    RowLayout {
        spacing: 8
        GlassTextField {
            id: input
            objectName: "numberInput"
            Layout.preferredWidth: root.fieldWidth
            Layout.maximumWidth: root.fieldWidth
            placeholderText: root.placeholder
            shownText: root.valueText
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            hoverEnabled: true
            onEditingFinished: { editing = false; root.committed(text); text = root.valueText }
            TipText { visible: root.toolTip.length > 0 && input.hovered; text: root.toolTip }
        }
        LineText {
            visible: root.suffix.length > 0
            text: root.suffix
            font: Theme.captionFont
            color: Theme.textSecondary
        }
    }
}
