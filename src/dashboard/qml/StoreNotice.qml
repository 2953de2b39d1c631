import QtQuick
import QtQuick.Layouts
import Tessaryn.Look

// Said next to a key field while the Secret Service cannot be reached.
LineText {
    objectName: "storeNotice"
    Layout.fillWidth: true
    visible: text.length > 0
    font: Theme.captionFont
    color: Theme.warningRed
    wrapMode: Text.WordWrap
}
