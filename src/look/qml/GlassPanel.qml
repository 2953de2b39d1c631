import QtQuick
import Tessaryn.Look

// A page container: the panel glass with its content on top.
Item {
    id: panel
    property real cornerRadius: 24
    default property alias content: holder.data

    GlassSurface { kind: GlassBackground.Panel; cornerRadius: panel.cornerRadius }
    Item {
        id: holder
        anchors.fill: parent
        clip: true
    }
}
