import QtQuick
import QtQuick.Controls.Basic
import Tessaryn.Look
import Tessaryn.Dashboard

// The keycap of a hotkey card. A click starts or stops recording; while it records, the key
// presses of this window go to the page model, which maps them and stores the hotkey.
AbstractButton {
    id: recorder
    required property HotkeysPageModel pageModel
    required property int row
    property string keyLabel
    property bool isRecording: false
    focusPolicy: Qt.NoFocus
    leftPadding: 12
    rightPadding: 12
    topPadding: 7
    bottomPadding: 7
    onClicked: pageModel.toggleRecording(row)
    onIsRecordingChanged: if (isRecording) catcher.forceActiveFocus()

    background: Item {
        GlassSurface { kind: GlassBackground.Keycap; cornerRadius: 10; active: recorder.isRecording }
    }
    contentItem: Text {
        objectName: "keyLabel"
        text: recorder.keyLabel
        font: Theme.withWeight(Theme.monoFont, Font.DemiBold)
        scale: Theme.keyGlyphScale(text)
        color: recorder.isRecording ? Theme.accent : Theme.textPrimary
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        Behavior on color { ColorAnimation { duration: 200; easing.type: Easing.OutQuad } }
    }

    // Takes the window's keys while recording; afterwards it lets every key pass.
    Item {
        id: catcher
        objectName: "keyCatcher"
        activeFocusOnTab: false
        Keys.onShortcutOverride: (event) => { event.accepted = recorder.isRecording }
        Keys.onPressed: (event) => {
            event.accepted = recorder.isRecording
                && recorder.pageModel.keyPressed(recorder.row, event.nativeScanCode, event.modifiers)
        }
    }
}
