import QtQuick
Item { implicitWidth: 520; implicitHeight: 380 }
