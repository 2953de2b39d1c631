import QtQuick
import Tessaryn.Look

// A page or section title with the accent glow.
LineText {
    font: Theme.titleFont
    color: Theme.textPrimary
    Glow { objectName: "titleGlow"; color: Theme.at(Theme.accent, 0.4); blurRadius: 12; shapeRadius: 6 }
}
