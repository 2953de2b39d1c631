import QtQuick
import Tessaryn.Look

// A symbol by its name, drawn from the icon font; sized and tinted like text.
Text {
    property string symbol
    property int size: 18
    property int weight: Font.Normal
    text: SymbolFont.glyph(symbol)
    font.family: SymbolFont.family
    font.pixelSize: size
    font.weight: weight
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
}
