pragma Singleton
import QtQuick

QtObject {
    readonly property color backgroundTop: Qt.rgba(0.04, 0.07, 0.14, 1)
    readonly property color backgroundBottom: Qt.rgba(0.02, 0.04, 0.10, 1)
}
