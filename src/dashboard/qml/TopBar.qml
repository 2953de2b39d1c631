import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tessaryn.Look
import Tessaryn.Dashboard

// The search field (it holds the typed text, nothing else) and the language button.
Item {
    id: bar
    objectName: "topBar"
    required property DashboardModel model
    implicitHeight: row.implicitHeight + 18 + 12

    GlassBackground { anchors.fill: parent; kind: GlassBackground.Bar; cornerRadius: 0 }
    EdgeBorder { anchors.fill: parent; edges: EdgeBorder.Bottom; color: Theme.hairline }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.topMargin: 18
        anchors.bottomMargin: 12
        spacing: 8
        Item {
            Layout.fillWidth: true
            Layout.maximumWidth: 420
            implicitHeight: search.implicitHeight + 20
            GlassSurface { kind: GlassBackground.Field; cornerRadius: 14 }
            RowLayout {
                id: search
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                anchors.topMargin: 10
                anchors.bottomMargin: 10
                spacing: 10
                SymbolIcon { symbol: "magnifyingglass"; size: 16; color: Theme.textTertiary }
                TextField {
                    objectName: "searchField"
                    Layout.fillWidth: true
                    padding: 0
                    // As tall as its text line: the Chinese placeholder's taller line would
                    // otherwise raise the bar.
                    implicitHeight: contentHeight
                    background: null
                    font: Theme.bodyFont
                    color: Theme.textPrimary
                    placeholderText: bar.model.texts.searchPlaceholder
                    placeholderTextColor: Theme.textTertiary
                    selectionColor: Theme.at(Theme.accent, 0.5)
                    text: bar.model.searchText
                    onTextEdited: bar.model.searchText = text
                }
            }
        }
        Item { Layout.fillWidth: true }
        AbstractButton {
            id: language
            objectName: "languageButton"
            focusPolicy: Qt.NoFocus
            hoverEnabled: true
            onClicked: bar.model.toggleLanguage()
            leftPadding: 12
            rightPadding: 12
            topPadding: 6
            bottomPadding: 6
            background: Item {
                GlassSurface { kind: GlassBackground.Field; cornerRadius: 12 }
            }
            contentItem: Row {
                spacing: 6
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "globe"; size: 12; weight: Font.Medium; color: Theme.textSecondary
                }
                LineText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: bar.model.texts.languageButton
                    font: Theme.withWeight(Theme.captionFont, Font.DemiBold)
                    color: Theme.textSecondary
                }
            }
            TipText { visible: language.hovered; text: bar.model.texts.languageTooltip }
        }
    }
}
