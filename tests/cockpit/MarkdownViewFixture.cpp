/*
 * Collects the links a view opens instead of handing them to the desktop. The recorder installs
 * itself as the application-wide opener for as long as it lives.
 */
#include "MarkdownViewFixture.h"

#include "LinkOpener.h"
#include "QmlNetworkGuard.h"

#include <QQmlEngine>

namespace {

void registerFixtures()
{
    qmlRegisterSingletonType<LinkRecorder>("Vusk.TestSupport", 1, 0, "LinkRecorder",
                                           [](QQmlEngine*, QJSEngine*) -> QObject* { return new LinkRecorder; });
    registerNetworkGuard();
}
Q_CONSTRUCTOR_FUNCTION(registerFixtures)

} // namespace

LinkRecorder::LinkRecorder()
{
    // As the desktop's handler is given it: encoded.
    LinkOpener::instance()->setOpener(
        [this](const QUrl& url) { m_opened.append(QString::fromLatin1(url.toEncoded())); });
}

LinkRecorder::~LinkRecorder()
{
    // The installed lambda captures this, so it must not outlive the recorder.
    LinkOpener::instance()->setOpener({});
}
