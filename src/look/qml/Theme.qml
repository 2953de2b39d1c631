pragma Singleton
import QtQuick

// The dashboard's palette and fonts. Always dark. "X at f" multiplies X's opacity by f: use at().
QtObject {
    readonly property color backgroundTop: Qt.rgba(0.04, 0.07, 0.14, 1)
    readonly property color backgroundBottom: Qt.rgba(0.02, 0.04, 0.10, 1)
    readonly property color glowBlue: Qt.rgba(0.10, 0.20, 0.35, 1)
    readonly property color glowTeal: Qt.rgba(0.07, 0.28, 0.30, 1)
    readonly property color accent: Qt.rgba(0.35, 0.86, 0.95, 1)
    readonly property color accentBlue: Qt.rgba(0.28, 0.64, 0.92, 1)
    readonly property color donateBlue: Qt.rgba(0.0, 0.725, 0.996, 1)
    readonly property color successGreen: Qt.rgba(0.35, 0.9, 0.7, 1)
    readonly property color warningRed: Qt.rgba(0.96, 0.55, 0.55, 1)
    readonly property color textPrimary: Qt.rgba(1, 1, 1, 0.96)
    readonly property color textSecondary: Qt.rgba(1, 1, 1, 0.72)
    readonly property color textTertiary: Qt.rgba(1, 1, 1, 0.5)
    readonly property color panelFill: Qt.rgba(0, 0, 0, 0.38)
    readonly property color barTint: Qt.rgba(0, 0, 0, 0.28)
    readonly property color fieldTint: Qt.rgba(0, 0, 0, 0.32)
    readonly property color sidebarTint: Qt.rgba(0, 0, 0, 0.32)
    readonly property color hairline: Qt.rgba(1, 1, 1, 0.12)
    readonly property color panelHighlight: Qt.rgba(1, 1, 1, 0.3)
    readonly property color shadowColor: Qt.rgba(0, 0, 0, 0.45)

    function at(c, factor) { return Qt.rgba(c.r, c.g, c.b, c.a * factor) }

    // Lato stands in for the geometric sans, DejaVu Sans Mono for the monospaced face; Chinese
    // falls back to Noto Sans CJK through fontconfig.
    readonly property string sansFamily: "Lato"
    readonly property string monoFamily: "DejaVu Sans Mono"
    readonly property font titleFont: Qt.font({ family: sansFamily, weight: Font.DemiBold, pixelSize: 16 })
    readonly property font bodyFont: Qt.font({ family: sansFamily, pixelSize: 14 })
    // At 12 px the strokes of a Chinese character run together unless they are fitted to
    // the pixel grid (a "画" becomes a blot): captions are fully hinted.
    readonly property font captionFont: Qt.font({ family: sansFamily, pixelSize: 12, hintingPreference: Font.PreferFullHinting })
    readonly property font monoFont: Qt.font({ family: monoFamily, pixelSize: 12 })

    function withWeight(f, w) {
        return Qt.font({ family: f.family, pixelSize: f.pixelSize, weight: w, hintingPreference: f.hintingPreference })
    }

    // Line metrics of the faces, as fractions of the pixel size: a Lato line is one em tall
    // with its baseline 0.805 em down; the Chinese face sits its baseline 0.355 em lower.
    function lineHeightOf(f) { return Math.ceil(f.pixelSize) }
    function wideGlyphRaise(f, text) {
        return /[\u2E80-\u9FFF\uF900-\uFAFF\uFE30-\uFE4F\uFF00-\uFFEF]/.test(text) ? Math.round(f.pixelSize * 0.355) : 0
    }

    // The monospaced face draws the key glyphs (⎋ ⌃ ⌥ ⇧ ⌘ ↩ ⇥ ⌫) at little more than half its
    // size: a keycap that shows glyphs alone draws them this much larger, within its own size.
    function keyGlyphScale(label) { return label.length > 0 && !/[A-Za-z0-9]/.test(label) ? 1.7 : 1 }
}
