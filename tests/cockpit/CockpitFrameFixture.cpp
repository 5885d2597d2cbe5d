#include "ChatScript.h"

#include <QtGlobal>

// The frame's views are driven by a scripted conversation over the real model.
static void registerCockpitFrameFixtures()
{
    registerChatScript();
}
Q_CONSTRUCTOR_FUNCTION(registerCockpitFrameFixtures)
