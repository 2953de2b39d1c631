import QtQuick
import QtQuick.Layouts
import Tessaryn.Look
import Tessaryn.Dashboard

// "Get a key at" and a link that opens in the browser; the label is the address without its
// scheme.
RowLayout {
    id: row
    property string prefix
    property url url
    property string logo: ""
    signal activated(url url)
    spacing: 6
    ProviderLogo {
        visible: row.logo.length > 0
        name: row.logo
        color: Theme.accentBlue
        Layout.preferredWidth: 18
        Layout.preferredHeight: 18
    }
    LineText { text: row.prefix; font: Theme.captionFont; color: Theme.textSecondary }
    LineText {
        objectName: "keyLink"
        text: row.url.toString().replace(/^https?:\/\//, "")
        font: Theme.captionFont
        color: Theme.accent
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: row.activated(row.url)
        }
    }
}
