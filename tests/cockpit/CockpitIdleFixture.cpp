#include "ChatScript.h"
#include "ElapsedTicker.h"

#include <QElapsedTimer>
#include <QtGlobal>

// A scripted conversation, and the views' clock running from 5 s past a whole minute: seconds
// pass (an elapsed-time label left on screen would redraw), but no minute turns over while the
// test runs (the menu bar's clock redraws once a minute by design).
static void registerCockpitIdleFixtures()
{
    registerChatScript();
    static QElapsedTimer running;
    running.start();
    ElapsedTicker::instance()->setClock([] { return qint64(1767268805000) + running.elapsed(); });
}
Q_CONSTRUCTOR_FUNCTION(registerCockpitIdleFixtures)
