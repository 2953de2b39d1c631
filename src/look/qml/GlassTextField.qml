import QtQuick
import QtQuick.Controls.Basic
import Tessaryn.Look

// A plain text field on field glass. `shownText` is what the owner holds; it is put into the
// field whenever the user is not in the middle of an edit, so a change announced elsewhere
// never wipes a half-typed value.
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
    // As tall as a line of its text: a Chinese placeholder's taller line would otherwise make
    // the field, and its card, grow with the language.
    implicitHeight: contentHeight + topPadding + bottomPadding
    background: Item {
        GlassSurface { kind: GlassBackground.Field; cornerRadius: field.glassRadius }
    }
    property bool editing: false
    Component.onCompleted: text = shownText
    onTextEdited: editing = true
    onEditingFinished: editing = false
    onShownTextChanged: if (!editing) text = shownText
    onActiveFocusChanged: if (!activeFocus) { editing = false; text = shownText }
}
