import QtQuick
import QtQuick.Layouts
import Tessaryn.Look
import Tessaryn.Dashboard

// The Settings tab: vision preference and four switches.
GlassScrollView {
    id: page
    objectName: "generalPage"
    required property GeneralPageModel pageModel
    readonly property var t: pageModel.texts
    spacing: 12

    Item {
        objectName: "visionCard"
        width: parent.width
        implicitHeight: vision.implicitHeight + 32
        GlassSurface { kind: GlassBackground.Card; cornerRadius: 18 }
        ColumnLayout {
            id: vision
            anchors.fill: parent
            anchors.margins: 16
            spacing: 12
            RowLayout {
                Layout.fillWidth: true
                LineText {
                    Layout.fillWidth: true
                    text: page.t.visionTitle
                    font: Theme.titleFont
                    color: Theme.textPrimary
                    elide: Text.ElideRight
                }
                SegmentedPicker {
                    objectName: "visionPicker"
                    Layout.preferredWidth: 200
                    segments: [page.t.speed, page.t.quality]
                    currentIndex: page.pageModel.qualityPreferred ? 1 : 0
                    onChosen: (index) => page.pageModel.setQualityPreferred(index === 1)
                }
            }
            LineText {
                Layout.fillWidth: true
                text: page.t.visionCaption
                font: Theme.captionFont
                color: Theme.textSecondary
                wrapMode: Text.WordWrap
            }
            LineText {
                Layout.fillWidth: true
                text: page.t.visionWarning
                font: Theme.captionFont
                color: Theme.warningRed
                wrapMode: Text.WordWrap
            }
        }
    }
    SettingCardToggle {
        objectName: "thinkCard"
        width: parent.width
        visible: page.pageModel.thinkVisible
        isOn: page.pageModel.think
        title: page.t.thinkTitle
        subtitle: page.t.thinkSubtitle
        icon: "brain.head.profile"
        iconColor: Qt.rgba(0.52, 0.78, 0.95, 1)
        onToggled: (on) => page.pageModel.setThink(on)
    }
    SettingCardToggle {
        objectName: "memoryCard"
        width: parent.width
        isOn: page.pageModel.localMemory
        title: page.t.memoryTitle
        subtitle: page.t.memorySubtitle
        icon: "plus.circle.fill"
        iconColor: Qt.rgba(0.45, 0.7, 0.98, 1)
        onToggled: (on) => page.pageModel.setLocalMemory(on)
    }
    SettingCardToggle {
        objectName: "shareCard"
        width: parent.width
        isOn: page.pageModel.shareImprovements
        title: page.t.shareTitle
        subtitle: page.t.shareSubtitle
        icon: "arrow.right.circle.fill"
        iconColor: Qt.rgba(0.96, 0.55, 0.55, 1)
        onToggled: (on) => page.pageModel.setShareImprovements(on)
    }
    SettingCardToggle {
        objectName: "enhanceCard"
        width: parent.width
        isOn: page.pageModel.imagePromptEnhancement
        title: page.t.enhanceTitle
        subtitle: page.t.enhanceSubtitle
        icon: "sparkles"
        iconColor: Qt.rgba(0.38, 0.8, 0.92, 1)
        onToggled: (on) => page.pageModel.setImagePromptEnhancement(on)
    }
}
