import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tessaryn.Look
import Tessaryn.Dashboard

// The Clone tab: learn a profile from a link or a file, see it and clear it.
GlassScrollView {
    id: page
    objectName: "clonePage"
    required property ClonePageModel pageModel
    readonly property var t: pageModel.texts
    spacing: 20

    PageTitle { text: page.t.title }
    CaptionText { width: parent.width; text: page.t.subtitle }
    RowLayout {
        objectName: "learningRow"
        visible: page.pageModel.isLearning
        spacing: 8
        BusyIndicator { running: visible; Layout.preferredWidth: 22; Layout.preferredHeight: 22 }
        LineText { text: page.t.learning; font: Theme.captionFont; color: Theme.textSecondary }
    }
    LineText {
        objectName: "statusMessage"
        width: parent.width
        visible: text.length > 0
        text: page.pageModel.statusMessage
        font: Theme.captionFont
        color: Theme.accent
        wrapMode: Text.WordWrap
    }
    LineText {
        objectName: "errorMessage"
        width: parent.width
        visible: text.length > 0
        text: page.pageModel.errorMessage
        font: Theme.captionFont
        color: Theme.warningRed
        wrapMode: Text.WordWrap
    }

    GlassCard {
        objectName: "linkCard"
        LineText { text: page.t.link; font: Theme.titleFont; color: Theme.textPrimary }
        LabeledField {
            objectName: "linkField"
            Layout.fillWidth: true
            label: page.t.link
            placeholder: page.t.linkPlaceholder
            text: page.pageModel.profileURLInput
            onEdited: (text) => page.pageModel.profileURLInput = text
        }
        LearnButton {
            objectName: "learnFromLink"
            text: page.t.learnFromLink
            symbol: "link"
            isActive: page.pageModel.learningFromLink
            enabled: !page.pageModel.isLearning
            onClicked: page.pageModel.learnFromLink()
        }
    }

    GlassCard {
        objectName: "fileCard"
        LineText { text: page.t.file; font: Theme.titleFont; color: Theme.textPrimary }
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            AbstractButton {
                objectName: "chooseFile"
                focusPolicy: Qt.NoFocus
                leftPadding: 12
                rightPadding: 12
                topPadding: 8
                bottomPadding: 8
                background: Item { GlassSurface { kind: GlassBackground.Field; cornerRadius: 10 } }
                contentItem: RowLayout {
                    spacing: 6
                    SymbolIcon { symbol: "doc.fill"; size: 16; color: Theme.textPrimary }
                    LineText { text: page.t.chooseFile; font: Theme.withWeight(Theme.bodyFont, Font.DemiBold); color: Theme.textPrimary }
                }
                onClicked: page.pageModel.chooseFile()
            }
            LineText {
                objectName: "fileName"
                Layout.fillWidth: true
                text: page.pageModel.selectedFileName.length > 0 ? page.pageModel.selectedFileName : page.t.noFile
                font: Theme.captionFont
                color: page.pageModel.selectedFileName.length > 0 ? Theme.textPrimary : Theme.textTertiary
                elide: Text.ElideMiddle
                maximumLineCount: 1
            }
        }
        LearnButton {
            objectName: "learnFromFile"
            text: page.t.learnFromFile
            symbol: "tray.and.arrow.up.fill"
            isActive: page.pageModel.learningFromFile
            enabled: !page.pageModel.isLearning && page.pageModel.hasSelectedFile
            onClicked: page.pageModel.learnFromFile()
        }
        CaptionText { text: page.t.supports }
    }

    GlassCard {
        objectName: "systemPromptCard"
        LineText { text: page.t.systemPrompt; font: Theme.titleFont; color: Theme.textPrimary }
        ProfileTextBox {
            objectName: "systemPromptBox"
            value: page.pageModel.shownSystemPrompt
            placeholder: page.t.noSystemPrompt
            minimumHeight: 140
        }
    }

    GlassCard {
        objectName: "languageStyleCard"
        RowLayout {
            Layout.fillWidth: true
            LineText { Layout.fillWidth: true; text: page.t.languageStyle; font: Theme.titleFont; color: Theme.textPrimary }
            AbstractButton {
                objectName: "clearProfile"
                visible: page.pageModel.hasProfile
                focusPolicy: Qt.NoFocus
                leftPadding: 10
                rightPadding: 10
                topPadding: 6
                bottomPadding: 6
                background: Item { GlassSurface { kind: GlassBackground.Field; cornerRadius: 10 } }
                contentItem: LineText { text: page.t.clear; font: Theme.withWeight(Theme.captionFont, Font.DemiBold); color: Theme.textSecondary }
                onClicked: page.pageModel.clearCloneProfile()
            }
        }
        ProfileTextBox {
            objectName: "languageStyleBox"
            value: page.pageModel.shownLanguageStyle
            placeholder: page.t.noLanguageStyle
            minimumHeight: 90
        }
        CaptionText {
            objectName: "updatedLine"
            visible: text.length > 0
            text: page.pageModel.updatedLine
        }
    }
}
