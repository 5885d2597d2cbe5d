import QtQuick
import "internal"

WebSearchStates { mode: "results" }
