import QtQuick
import "internal"

AppWindowStates { status: "error" }
