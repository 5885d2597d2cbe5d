import QtQuick
import "internal"

WebSearchStates { mode: "running" }
