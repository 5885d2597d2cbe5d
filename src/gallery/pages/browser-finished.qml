import QtQuick
import "internal"

BrowserStates { status: "ok" }
