import QtQuick
import Tessaryn.Look

// A page or section title with the accent glow.
Text {
    font: Theme.titleFont
    color: Theme.textPrimary
    Glow { color: Theme.at(Theme.accent, 0.25); blurRadius: 12; shapeRadius: 6 }
}
