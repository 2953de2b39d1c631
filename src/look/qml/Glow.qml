import QtQuick
import Tessaryn.Look

// A soft glow around the parent's shape (a circle when shapeRadius is half its size).
SoftGlow {
    property real offsetY: 0
    anchors.fill: parent
    anchors.margins: -blurRadius
    anchors.topMargin: -blurRadius + offsetY
    anchors.bottomMargin: -blurRadius - offsetY
    z: -1
}
