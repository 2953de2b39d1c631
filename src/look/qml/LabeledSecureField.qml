import QtQuick
import Tessaryn.Look

// A caption over a masked field; every edit is reported at once through `edited`.
LabeledField {
    echoMode: TextInput.Password
}
