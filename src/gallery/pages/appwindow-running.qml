import QtQuick
import "internal"

AppWindowStates { status: "running" }
