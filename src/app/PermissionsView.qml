import QtQuick
Item { signal closeRequested(); implicitWidth: 560; implicitHeight: 640 }
