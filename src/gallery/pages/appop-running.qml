import QtQuick
import "internal"

AppOpStates { status: "running" }
