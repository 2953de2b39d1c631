import QtQuick
import Tessaryn.Look

// A glass background that fills its parent; its shadow spills beyond the parent's edges.
GlassBackground {
    anchors.fill: parent
    anchors.margins: -shadowMargin
}
