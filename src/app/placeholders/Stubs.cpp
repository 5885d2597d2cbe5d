#include "Permissions.h"
#include "ScreenOverlay.h"
Permissions& Permissions::shared() { static Permissions p; return p; }
ScreenOverlay& ScreenOverlay::shared() { static ScreenOverlay o; return o; }
