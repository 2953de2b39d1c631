import QtQuick
import QtQuick.Layouts
import Tessaryn.Look

// A caption line that wraps.
LineText {
    Layout.fillWidth: true
    font: Theme.captionFont
    color: Theme.textSecondary
    wrapMode: Text.WordWrap
}
