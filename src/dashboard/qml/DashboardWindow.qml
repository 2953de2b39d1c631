import QtQuick
import QtQuick.Window
import Tessaryn.Look

Window {
    id: window
    width: 800
    height: 600
    minimumWidth: 760
    minimumHeight: 560
    title: ""
    color: Theme.backgroundBottom
}
