import QtQuick
import QtQuick.Layouts
import Tessaryn.Look
import Tessaryn.Dashboard

// One hotkey: its switch, title and subtitle (or, in its place, why a key was refused or that
// another program holds the hotkey), the silence time-out where it has one, and the recorder.
// A switched-off card dims its controls; its recorder then takes no clicks.
Item {
    id: card
    required property HotkeysPageModel pageModel
    required property int index
    required property string title
    required property string subtitle
    required property bool isEnabled
    required property string keyLabel
    required property bool isRecording
    required property bool hasTimeout
    required property string timeoutText
    required property string timeoutToolTip
    required property string hint
    required property string takenText
    // A refused key while recording, else that another program holds the hotkey.
    readonly property string warning: hint.length > 0 ? hint : takenText
    readonly property var t: pageModel.texts
    objectName: "hotkeyCard" + index
    implicitHeight: Math.max(row.implicitHeight, 44) + 32

    GlassSurface { kind: GlassBackground.Card; cornerRadius: 18; highlighted: card.isEnabled }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 16
        spacing: 14
        GlassSwitch {
            objectName: "cardSwitch"
            checked: card.isEnabled
            onToggled: { const on = checked; checked = Qt.binding(() => card.isEnabled); card.pageModel.setCardEnabled(card.index, on) }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            LineText {
                Layout.fillWidth: true
                text: card.title
                font: Theme.titleFont
                color: card.isEnabled ? Theme.textPrimary : Theme.textTertiary
                elide: Text.ElideRight
                Behavior on color { ColorAnimation { duration: 200 } }
            }
            LineText {
                objectName: "subtitle"
                Layout.fillWidth: true
                text: card.warning.length > 0 ? card.warning : card.subtitle
                font: Theme.captionFont
                color: card.warning.length > 0 ? Theme.warningRed : card.isEnabled ? Theme.textSecondary : Theme.textTertiary
                elide: Text.ElideRight
            }
        }
        RowLayout {
            spacing: 12
            LabeledNumberField {
                objectName: "timeoutField"
                visible: card.hasTimeout
                opacity: card.isEnabled ? 1.0 : 0.6
                label: card.t.timeout
                placeholder: card.t.timeoutPlaceholder
                valueText: card.timeoutText
                suffix: card.t.timeoutSuffix
                fieldWidth: 70
                toolTip: card.timeoutToolTip
                onCommitted: (text) => card.pageModel.commitTimeout(card.index, text)
                Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
            }
            HotkeyRecorder {
                objectName: "recorder"
                pageModel: card.pageModel
                row: card.index
                keyLabel: card.keyLabel
                isRecording: card.isRecording
                enabled: card.isEnabled
                opacity: card.isEnabled ? 1.0 : 0.6
                Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
            }
        }
    }
}
