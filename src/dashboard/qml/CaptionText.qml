import QtQuick
import QtQuick.Layouts
import Tessaryn.Look

// A caption line that wraps.
Text {
    Layout.fillWidth: true
    font: Theme.captionFont
    color: Theme.textSecondary
    wrapMode: Text.WordWrap
}
