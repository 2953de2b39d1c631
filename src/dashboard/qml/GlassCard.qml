import QtQuick
import QtQuick.Layouts
import Tessaryn.Look

// A card of glass with a column of content, inset 16; dimmed and closed to input while off.
Item {
    id: card
    default property alias content: column.data
    property bool highlighted: false
    property bool active: true
    property real spacing: 12
    width: parent ? parent.width : implicitWidth
    implicitHeight: column.implicitHeight + 32
    opacity: active ? 1 : 0.6
    enabled: active
    GlassSurface { kind: GlassBackground.Card; cornerRadius: 18; highlighted: card.highlighted }
    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: card.width - 32
        spacing: card.spacing
    }
}
