import QtQuick

// A symbol by its name, drawn from the icon font; sized and tinted like text.
Text {
    id: icon
    property string symbol
    property int size: 18
    property int weight: Font.Normal
    readonly property var glyphs: ({
        "bolt.fill": "\uea0b",
        "keyboard.fill": "\ue312",
        "person.crop.circle.badge.plus": "\ue7fe",
        "square.stack.3d.up.fill": "\ue53b",
        "clock.fill": "\ue924",
        "shield.fill": "\ue9e0",
        "magnifyingglass": "\ue8b6",
        "globe": "\ue894",
        "heart.fill": "\ue87d",
        "questionmark.circle.fill": "\ue887",
        "xmark.circle.fill": "\ue5c9",
        "brain.head.profile": "\uea4a",
        "plus.circle.fill": "\ue147",
        "arrow.right.circle.fill": "\ueaaa",
        "sparkles": "\ue65f"
    })
    text: glyphs[symbol] !== undefined ? glyphs[symbol] : ""
    font.family: Theme.symbolFamily
    font.pixelSize: size
    font.weight: weight
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
}
