import QtQuick
import QtQuick.Controls.Basic
import Tessaryn.Look

// A plain text field on field glass. `shownText` is what the owner holds; it is put into the
// field only while the user is not editing it, so a change announced elsewhere never wipes a
// half-typed value.
TextField {
    id: field
    property string shownText
    property real glassRadius: 12
    font: Theme.bodyFont
    color: Theme.textPrimary
    placeholderTextColor: Theme.textTertiary
    selectionColor: Theme.at(Theme.accent, 0.5)
    selectedTextColor: Theme.textPrimary
    leftPadding: 12
    rightPadding: 12
    topPadding: 10
    bottomPadding: 10
    background: Item {
        GlassSurface { kind: GlassBackground.Field; cornerRadius: field.glassRadius }
    }
    Component.onCompleted: text = shownText
    onShownTextChanged: if (!activeFocus) text = shownText
    onActiveFocusChanged: if (!activeFocus) text = shownText
}
