import QtQuick
import "internal"

AppOpStates { status: "error" }
