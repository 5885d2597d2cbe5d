import QtQuick
import "internal"

WebSearchStates { mode: "failed" }
