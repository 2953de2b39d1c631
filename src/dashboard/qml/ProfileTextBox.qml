import QtQuick
import QtQuick.Layouts
import Tessaryn.Look

// A learned text the user can select and copy, or a placeholder.
Item {
    id: box
    property string value
    property string placeholder
    property real minimumHeight: 140
    Layout.fillWidth: true
    implicitHeight: Math.max(minimumHeight, edit.implicitHeight + 24)
    GlassSurface { kind: GlassBackground.Field; cornerRadius: 12 }
    TextEdit {
        id: edit
        x: 12
        y: 12
        width: box.width - 24
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        text: box.value.length > 0 ? box.value : box.placeholder
        font: Theme.bodyFont
        color: box.value.length > 0 ? Theme.textPrimary : Theme.textTertiary
        selectionColor: Theme.at(Theme.accent, 0.5)
    }
}
