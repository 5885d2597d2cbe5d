import QtQuick
import "internal"

WebSearchStates { mode: "empty" }
