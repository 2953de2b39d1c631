import QtQuick
import QtQuick.Layouts
import Tessaryn.Look
import Tessaryn.Dashboard

// NVIDIA Local: the switch and the user's own key.
ColumnLayout {
    id: section
    objectName: "nvidiaSection"
    required property ProvidersPageModel pageModel
    property color tint
    readonly property var t: pageModel.texts
    spacing: 20

    PageTitle { text: "NVIDIA" }
    CaptionText { text: section.t.nvidiaCaption }
    SettingCardToggle {
        objectName: "nvidiaToggle"
        Layout.fillWidth: true
        isOn: section.pageModel.nvidiaOn
        title: section.t.nvidiaToggle
        subtitle: section.t.nvidiaToggleSubtitle
        icon: "memorychip.fill"
        iconColor: section.tint
        onToggled: (on) => section.pageModel.setNvidiaEnabled(on)
    }
    GlassCard {
        objectName: "nvidiaKeyCard"
        Layout.fillWidth: true
        highlighted: section.pageModel.nvidiaOn
        active: section.pageModel.nvidiaOn
        LineText { text: section.t.localApi; font: Theme.titleFont; color: Theme.textPrimary }
        LabeledSecureField {
            objectName: "nvidiaKeyField"
            Layout.fillWidth: true
            label: section.t.keyRequired
            placeholder: "nvapi-…"
            text: section.pageModel.nvidiaKey
            onEdited: (text) => section.pageModel.setNvidiaKey(text)
        }
        StoreNotice { text: section.pageModel.storeNotice }
        LinkRow {
            prefix: section.t.nvidiaKeyLink
            url: section.pageModel.nvidiaKeyUrl
            onActivated: (url) => section.pageModel.openLink(url)
        }
        WarningLines { texts: section.pageModel.nvidiaWarnings }
    }
}
