import QtQuick
import QtQuick.Layouts
import Tessaryn.Look
import Tessaryn.Dashboard

// The Providers tab: the three provider buttons and the section of the one picked.
GlassScrollView {
    id: page
    objectName: "providersPage"
    required property ProvidersPageModel pageModel
    readonly property var t: pageModel.texts
    readonly property color nvidiaGreen: Qt.rgba(0.45, 0.92, 0.54, 1)
    spacing: 20

    PageTitle { text: page.t.title }
    CaptionText { width: parent.width; text: page.t.subtitle }

    Item {
        objectName: "providerRow"
        width: parent.width
        implicitHeight: row.implicitHeight + 32
        GlassSurface { kind: GlassBackground.Card; cornerRadius: 18 }
        RowLayout {
            id: row
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 12
            ProviderIconButton {
                objectName: "nvidiaButton"
                Layout.fillWidth: true
                imageName: "NvidiaLogo"
                title: "NVIDIA"
                isSelected: page.pageModel.selection === ProvidersPageModel.Nvidia
                isOn: page.pageModel.nvidiaOn
                tint: page.nvidiaGreen
                onClicked: page.pageModel.select(ProvidersPageModel.Nvidia)
            }
            ProviderIconButton {
                objectName: "ollamaButton"
                Layout.fillWidth: true
                imageName: "OllamaLogo"
                title: "Ollama"
                isSelected: page.pageModel.selection === ProvidersPageModel.Ollama
                isOn: page.pageModel.ollamaOn
                tint: Theme.accent
                onClicked: page.pageModel.select(ProvidersPageModel.Ollama)
            }
            ProviderIconButton {
                objectName: "pollinationsButton"
                Layout.fillWidth: true
                imageName: "PollinationsLogo"
                title: "Pollinations"
                isSelected: page.pageModel.selection === ProvidersPageModel.Pollinations
                isOn: page.pageModel.pollinationsOn
                tint: Theme.accentBlue
                onClicked: page.pageModel.select(ProvidersPageModel.Pollinations)
            }
        }
    }

    // One section at a time; a section shown again starts afresh.
    Loader {
        objectName: "section"
        width: parent.width
        sourceComponent: [nvidiaSection, ollamaSection, pollinationsSection][page.pageModel.selection]
    }

    Component { id: nvidiaSection; NvidiaSection { pageModel: page.pageModel; tint: page.nvidiaGreen } }
    Component { id: ollamaSection; OllamaSection { pageModel: page.pageModel } }
    Component { id: pollinationsSection; PollinationsSection { pageModel: page.pageModel } }
}
