import QtQuick
import QtQuick.Layouts
import Tessaryn.Look
import Tessaryn.Dashboard

// Custom Pollinations: the switch, the address, the key and the two model names.
ColumnLayout {
    id: section
    objectName: "pollinationsSection"
    required property ProvidersPageModel pageModel
    readonly property var t: pageModel.texts
    spacing: 20

    PageTitle { text: "Pollinations" }
    CaptionText { text: section.t.pollinationsCaption }
    SettingCardToggle {
        objectName: "pollinationsToggle"
        Layout.fillWidth: true
        isOn: section.pageModel.pollinationsOn
        title: section.t.pollinationsToggle
        subtitle: section.t.pollinationsToggleSubtitle
        icon: "sparkles"
        iconColor: Theme.accentBlue
        onToggled: (on) => section.pageModel.setPollinationsEnabled(on)
    }
    GlassCard {
        objectName: "pollinationsFields"
        Layout.fillWidth: true
        highlighted: section.pageModel.pollinationsOn
        active: section.pageModel.pollinationsOn
        LabeledField {
            objectName: "baseURLField"
            Layout.fillWidth: true
            label: section.t.baseURL
            placeholder: section.pageModel.defaultPollinationsBaseURL
            text: section.pageModel.pollinationsBaseURL
            onEdited: (text) => section.pageModel.setPollinationsBaseURL(text)
        }
        LabeledSecureField {
            objectName: "pollinationsKeyField"
            Layout.fillWidth: true
            label: section.t.keyOptional
            placeholder: "sk_…"
            text: section.pageModel.pollinationsKey
            onEdited: (text) => section.pageModel.setPollinationsKey(text)
        }
        StoreNotice { text: section.pageModel.storeNotice }
        LabeledField {
            objectName: "imageModelField"
            Layout.fillWidth: true
            label: section.t.imageModel
            placeholder: "zimage"
            text: section.pageModel.pollinationsImageModel
            onEdited: (text) => section.pageModel.setPollinationsImageModel(text)
        }
        LabeledField {
            objectName: "visionModelField"
            Layout.fillWidth: true
            label: section.t.visionModel
            placeholder: "openai"
            text: section.pageModel.pollinationsVisionModel
            onEdited: (text) => section.pageModel.setPollinationsVisionModel(text)
        }
        WarningLines { texts: section.pageModel.pollinationsWarnings }
    }
    LinkRow {
        logo: "PollinationsLogo"
        spacing: 8
        prefix: section.t.pollinationsKeyLink
        url: section.pageModel.pollinationsKeyUrl
        onActivated: (url) => section.pageModel.openLink(url)
    }
}
