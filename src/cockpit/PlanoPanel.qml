// placeholder: replaced by the real column
import QtQuick
import Vusk.Ui

Rectangle {
    property var vm
    color: QX.surface
}
