// What the cards' view test drives from C++: the clock of the elapsed-time labels, every network
// request the QML engine would make, and the scripted conversation for the real stage model.
#include "ChatScript.h"
#include "ElapsedTicker.h"

#include "QmlNetworkGuard.h"

#include <QQmlEngine>

// Pins the elapsed-time labels' clock (ms since the epoch) and refreshes them at once.
class CardClock : public QObject
{
    Q_OBJECT
public:
    ~CardClock() override { ElapsedTicker::instance()->setClock({}); }
    Q_INVOKABLE void setNow(double ms)
    {
        const qint64 now = qint64(ms);
        ElapsedTicker::instance()->setClock([now] { return now; });
        ElapsedTicker::instance()->tick();
    }
};

namespace {

void registerFixtures()
{
    registerChatScript();
    registerNetworkGuard();
    qmlRegisterSingletonType<CardClock>("Vusk.TestSupport", 1, 0, "CardClock",
                                        [](QQmlEngine*, QJSEngine*) -> QObject* { return new CardClock; });
}
Q_CONSTRUCTOR_FUNCTION(registerFixtures)

} // namespace

#include "CardsFixture.moc"
