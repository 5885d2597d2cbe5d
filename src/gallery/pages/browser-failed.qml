import QtQuick
import "internal"

BrowserStates { status: "error" }
