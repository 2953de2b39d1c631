import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tessaryn.Look
import Tessaryn.Dashboard

// Ollama Vision: the switch, the cloud or local mode, and the mode's card.
ColumnLayout {
    id: section
    objectName: "ollamaSection"
    required property ProvidersPageModel pageModel
    readonly property var t: pageModel.texts
    readonly property bool on: pageModel.ollamaOn
    spacing: 20

    PageTitle { text: "Ollama" }
    CaptionText { text: section.t.ollamaCaption }
    SettingCardToggle {
        objectName: "ollamaToggle"
        Layout.fillWidth: true
        isOn: section.on
        title: section.t.ollamaToggle
        subtitle: section.t.ollamaToggleSubtitle
        icon: "wand.and.stars"
        iconColor: Theme.accent
        onToggled: (on) => section.pageModel.setOllamaEnabled(on)
    }
    GlassCard {
        objectName: "modeCard"
        Layout.fillWidth: true
        highlighted: section.on
        active: section.on
        RowLayout {
            Layout.fillWidth: true
            LineText { Layout.fillWidth: true; text: section.t.mode; font: Theme.titleFont; color: Theme.textPrimary }
            SegmentedPicker {
                objectName: "modePicker"
                Layout.preferredWidth: 200
                segments: ["Cloud", "Local"]
                currentIndex: section.pageModel.ollamaLocalMode ? 1 : 0
                onChosen: (index) => section.pageModel.setOllamaLocalMode(index === 1)
            }
        }
        CaptionText { text: section.t.modeCaption }
    }
    GlassCard {
        objectName: "cloudCard"
        visible: !section.pageModel.ollamaLocalMode
        Layout.fillWidth: true
        highlighted: section.on
        active: section.on
        LineText { text: section.t.cloudTitle; font: Theme.titleFont; color: Theme.textPrimary }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6
            LineText { text: section.t.model; font: Theme.captionFont; color: Theme.textSecondary }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                AbstractButton {
                    id: modelButton
                    objectName: "modelMenuButton"
                    Layout.fillWidth: true
                    focusPolicy: Qt.NoFocus
                    leftPadding: 12
                    rightPadding: 12
                    topPadding: 10
                    bottomPadding: 10
                    background: Item { GlassSurface { kind: GlassBackground.Field; cornerRadius: 12 } }
                    contentItem: RowLayout {
                        LineText {
                            objectName: "modelMenuLabel"
                            Layout.fillWidth: true
                            text: section.pageModel.ollamaCloudModel.length > 0 ? section.pageModel.ollamaCloudModel
                                                                                 : section.t.selectModel
                            font: Theme.bodyFont
                            color: Theme.textPrimary
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                        SymbolIcon { symbol: "chevron.down"; size: 16; color: Theme.textTertiary }
                    }
                    onPressed: section.pageModel.loadCloudModels(false)
                    onClicked: modelMenu.open()
                    Menu {
                        id: modelMenu
                        objectName: "modelMenu"
                        y: modelButton.height + 4
                        width: modelButton.width
                        background: Rectangle {
                            implicitWidth: 200
                            color: Qt.rgba(0.06, 0.09, 0.16, 0.98)
                            border.color: Theme.hairline
                            radius: 10
                        }
                        MenuItem {
                            objectName: "modelMenuStatus"
                            enabled: false
                            height: visible ? implicitHeight : 0
                            visible: section.pageModel.loadingCloudModels || section.pageModel.cloudModels.length === 0
                            text: section.pageModel.loadingCloudModels ? section.t.loadingModels : section.t.noModels
                            contentItem: LineText { text: parent.text; font: Theme.bodyFont; color: Theme.textTertiary }
                            background: Item {}
                        }
                        Instantiator {
                            model: section.pageModel.loadingCloudModels ? [] : section.pageModel.cloudModels
                            delegate: MenuItem {
                                id: item
                                required property string modelData
                                objectName: "model_" + modelData
                                text: modelData
                                contentItem: LineText { text: item.text; font: Theme.bodyFont; color: Theme.textPrimary }
                                background: Rectangle {
                                    color: item.highlighted ? Theme.at(Theme.accent, 0.2) : "transparent"
                                    radius: 6
                                }
                                onTriggered: section.pageModel.setOllamaCloudModel(modelData)
                            }
                            onObjectAdded: (index, object) => modelMenu.insertItem(index + 1, object)
                            onObjectRemoved: (index, object) => modelMenu.removeItem(object)
                        }
                    }
                }
                AbstractButton {
                    id: refresh
                    objectName: "refreshModels"
                    focusPolicy: Qt.NoFocus
                    padding: 10
                    hoverEnabled: true
                    background: Item { GlassSurface { kind: GlassBackground.Field; cornerRadius: 12 } }
                    contentItem: SymbolIcon { symbol: "arrow.clockwise"; size: 18; color: Theme.textPrimary }
                    onClicked: section.pageModel.loadCloudModels(true)
                    TipText { visible: refresh.hovered; text: section.t.refreshModels }
                }
            }
        }
        LabeledSecureField {
            objectName: "cloudKeyField"
            Layout.fillWidth: true
            label: section.t.keyRequired
            placeholder: "ollama-…"
            text: section.pageModel.ollamaCloudKey
            onEdited: (text) => section.pageModel.setOllamaCloudKey(text)
        }
        StoreNotice { text: section.pageModel.storeNotice }
        WarningLines { objectName: "cloudWarnings"; texts: section.pageModel.ollamaCloudWarnings }
    }
    GlassCard {
        objectName: "localCard"
        visible: section.pageModel.ollamaLocalMode
        Layout.fillWidth: true
        highlighted: section.on
        active: section.on
        LineText { text: section.t.localTitle; font: Theme.titleFont; color: Theme.textPrimary }
        LabeledField {
            objectName: "localModelField"
            Layout.fillWidth: true
            label: section.t.model
            placeholder: "genmini-3-flash-preview"
            text: section.pageModel.ollamaLocalModel
            onEdited: (text) => section.pageModel.setOllamaLocalModel(text)
        }
        LabeledField {
            objectName: "endpointField"
            Layout.fillWidth: true
            label: section.t.endpoint
            placeholder: section.pageModel.defaultLocalEndpoint
            text: section.pageModel.ollamaLocalEndpoint
            onEdited: (text) => section.pageModel.setOllamaLocalEndpoint(text)
        }
        LabeledSecureField {
            objectName: "localKeyField"
            Layout.fillWidth: true
            label: section.t.keyOptional
            placeholder: "optional"
            text: section.pageModel.ollamaLocalKey
            onEdited: (text) => section.pageModel.setOllamaLocalKey(text)
        }
        StoreNotice { text: section.pageModel.storeNotice }
    }
}
