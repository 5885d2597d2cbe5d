import QtQuick
import Vusk.Feed

// The activity list at its minimum size (480 × 360), as nothing fills it.
ActivityView {}
