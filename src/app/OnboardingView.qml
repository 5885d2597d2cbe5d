import QtQuick
Item { implicitWidth: 480; implicitHeight: 420 }
