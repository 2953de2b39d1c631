import QtQuick
import QtQuick.Window
import QtQuick.Layouts
import Tessaryn.Look
import Tessaryn.Dashboard

Window {
    id: window
    required property DashboardModel model
    width: 800
    height: 600
    minimumWidth: 760
    minimumHeight: 560
    title: ""
    color: Theme.backgroundBottom

    StarfieldItem {
        anchors.fill: parent
        animating: window.model.animationsEnabled
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0
        Sidebar {
            Layout.fillHeight: true
            Layout.preferredWidth: 88
            model: window.model
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0
            TopBar {
                Layout.fillWidth: true
                model: window.model
            }
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                GlassPanel {
                    objectName: "pagePanel"
                    anchors.fill: parent
                    anchors.margins: 20
                    cornerRadius: 24
                    Loader {
                        id: page
                        objectName: "page"
                        anchors.fill: parent
                        sourceComponent: [generalPage, hotkeysPage, clonePage, providersPage, historyPage,
                                          permissionsPage][window.model.selection]
                    }
                }
            }
            BottomBar {
                Layout.fillWidth: true
                model: window.model
                onDone: window.close()
            }
        }
    }

    Loader {
        objectName: "help"
        anchors.fill: parent
        active: window.model.showingHelp
        sourceComponent: HelpOverlay { model: window.model }
    }

    // A page is made afresh whenever its tab is selected (the Loader's component changes).
    Component { id: generalPage; GeneralPage { pageModel: window.model.generalPage } }
    Component { id: hotkeysPage; HotkeysPage { pageModel: window.model.hotkeysPage } }
    Component { id: emptyPage; Item { objectName: "emptyPage" } }
    Component { id: clonePage; ClonePage { id: p; pageModel: window.model.createPageModel(DashboardModel.Clone, p) } }
    Component { id: providersPage; ProvidersPage { id: p; pageModel: window.model.createPageModel(DashboardModel.Providers, p) } }
    Component { id: historyPage; HistoryPage { id: p; pageModel: window.model.createPageModel(DashboardModel.History, p) } }
    Component { id: permissionsPage; PermissionsPage { id: p; pageModel: window.model.createPageModel(DashboardModel.Privacy, p) } }
}
