#include "ScreenOverlay.h"
ScreenOverlay& ScreenOverlay::shared() { static ScreenOverlay o; return o; }
