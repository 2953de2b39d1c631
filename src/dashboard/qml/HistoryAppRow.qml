import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tessaryn.Look

// One application in the history sidebar: name, time and request of its newest entry, the
// count and the identifier.
AbstractButton {
    id: row
    required property string groupId
    required property string displayName
    required property string bundleID
    required property string time
    required property string preview
    required property string count
    property bool selected: false
    property color secondary
    objectName: "group_" + groupId
    focusPolicy: Qt.NoFocus
    padding: 8
    topPadding: 4 + 4
    bottomPadding: 4 + 4
    background: Rectangle { radius: 8; color: row.selected ? Qt.rgba(0.04, 0.52, 1, 0.35) : (row.hovered ? Qt.rgba(1, 1, 1, 0.05) : "transparent") }
    contentItem: ColumnLayout {
        spacing: 4
        RowLayout {
            Layout.fillWidth: true
            Text { Layout.fillWidth: true; text: row.displayName; font: Theme.withWeight(Theme.bodyFont, Font.Bold); color: Theme.textPrimary; elide: Text.ElideRight }
            Text { text: row.time; font.pixelSize: 10; font.family: Theme.sansFamily; color: row.secondary }
        }
        Text { Layout.fillWidth: true; text: row.preview; font: Theme.captionFont; color: row.secondary; elide: Text.ElideRight; maximumLineCount: 1 }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Text { text: row.count; font.pixelSize: 10; font.family: Theme.sansFamily; color: row.secondary }
            Text { Layout.fillWidth: true; visible: row.bundleID.length > 0; text: row.bundleID; font.pixelSize: 10; font.family: Theme.sansFamily; color: row.secondary; elide: Text.ElideRight }
        }
    }
}
