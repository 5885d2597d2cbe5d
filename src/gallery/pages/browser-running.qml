import QtQuick
import "internal"

BrowserStates { status: "running" }
