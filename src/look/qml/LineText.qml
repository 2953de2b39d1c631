import QtQuick
import Tessaryn.Look

// Text whose lines are as tall in Chinese as in English. The Chinese face has a far taller
// line than the Latin one, so bars and cards would grow when the language is switched: here
// every line takes the Latin face's height, and a text with Chinese in it is drawn on the
// Latin baseline (the Chinese face's extra ascent would otherwise push it down).
Text {
    lineHeightMode: Text.FixedHeight
    lineHeight: Theme.lineHeightOf(font)
    topPadding: -Theme.wideGlyphRaise(font, text)
    bottomPadding: Theme.wideGlyphRaise(font, text)
}
