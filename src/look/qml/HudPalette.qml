pragma Singleton
import QtQuick
import Tessaryn.Look

// The colours of the heads-up windows: the desktop's system colours on dark, apart from the
// dashboard's palette (Theme). The interaction HUD names its state by a tone; toneColor()
// gives the tone its colour.
QtObject {
    readonly property color red: "#FF453A"
    readonly property color orange: "#FF9F0A"
    readonly property color blue: "#0A84FF"
    readonly property color purple: "#BF5AF2"
    readonly property color cyan: "#64D2FF"
    readonly property color green: "#30D158"
    readonly property color gray: "#8E8E93"

    // The card material, and what stands in for it on a desktop without a compositor.
    readonly property color cardFill: Qt.rgba(0.11, 0.11, 0.13, 0.86)
    readonly property color opaqueCardFill: "#1e1e22"
    readonly property color secondaryText: Qt.rgba(0.92, 0.92, 0.96, 0.6)

    // The hotkeys notice's accents, on and off.
    readonly property color enabledAccent: Theme.successGreen
    readonly property color disabledAccent: Qt.rgba(0.95, 0.5, 0.45, 1)

    function toneColor(tone) {
        switch (tone) {
        case "processing": return purple
        case "done": return green
        case "failed": return red
        default: return gray
        }
    }
}
