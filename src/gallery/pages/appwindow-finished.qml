import QtQuick
import "internal"

AppWindowStates { status: "ok" }
