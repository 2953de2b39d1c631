import QtQuick
import QtQuick.Controls.Basic
import Tessaryn.Look

// A vertical scroll area with a thin light scroll bar, shown while the content is taller.
// The bar keeps `cornerRadius` clear of the top and bottom, so it runs along the straight part
// of a rounded container's edge and never pokes out of its corners.
Flickable {
    id: flick
    default property alias content: column.data
    property real inset: 24
    property real spacing: 16
    property int alignment: Qt.AlignLeft
    property real cornerRadius: 24
    clip: true
    contentWidth: width
    contentHeight: column.implicitHeight + 2 * inset
    boundsBehavior: Flickable.StopAtBounds
    flickableDirection: Flickable.VerticalFlick
    ScrollBar.vertical: ScrollBar {
        id: bar
        objectName: "scrollBar"
        topPadding: flick.cornerRadius
        bottomPadding: flick.cornerRadius
        policy: flick.contentHeight > flick.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        width: 8
        contentItem: Rectangle {
            implicitWidth: 4
            radius: 2
            color: Qt.rgba(1, 1, 1, bar.pressed ? 0.45 : 0.28)
        }
        background: Item {}
    }
    Column {
        id: column
        x: flick.inset
        y: flick.inset
        width: flick.width - 2 * flick.inset
        spacing: flick.spacing
    }
}
