// The feed's view tests: the scripted conversation as Vusk.Fixtures, and created files opened
// into nothing instead of the desktop (tests watch the opener's `opened` signal).
#include "ChatScript.h"
#include "FileOpener.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace {

void setUpFeedFixture()
{
    registerChatScript();
    // The test's private home holds the files a card may open.
    const QString home = QDir::homePath();
    QFile file(home + QStringLiteral("/contas.csv"));
    if (file.open(QIODevice::WriteOnly))
        file.write("nome;valor\n");
    FileOpener::instance()->setOpener([](const QUrl&) {});
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(setUpFeedFixture)
