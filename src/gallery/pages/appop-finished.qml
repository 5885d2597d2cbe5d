import QtQuick
import "internal"

AppOpStates { status: "ok" }
