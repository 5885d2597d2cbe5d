/*
 * Decides which link targets may leave the app and hands those to the desktop or to a replacement
 * handler. allowedUrl holds the whole policy and answers with an empty URL for a refusal;
 * shownTarget and open both go through it, so what is shown and what opens cannot disagree.
 */
#include "LinkOpener.h"

#include <QDesktopServices>
#include <QJSEngine>
#include <QUrlQuery>

LinkOpener::LinkOpener(QObject* parent)
    : QObject(parent)
{
}

LinkOpener* LinkOpener::instance()
{
    static LinkOpener* const opener = new LinkOpener;
    return opener;
}

LinkOpener* LinkOpener::create(QQmlEngine*, QJSEngine*)
{
    LinkOpener* opener = instance();
    // The object outlives any one engine, so the engine must not take ownership and delete it.
    QJSEngine::setObjectOwnership(opener, QJSEngine::CppOwnership);
    return opener;
}

QUrl LinkOpener::allowedUrl(const QString& href)
{
    // Strict parsing: no silent repair of spaces or stray characters into something else.
    const QUrl url(href, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return {};
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https") {
        if (url.host().isEmpty())
            return {};
        return url;
    }
    if (scheme == u"mailto") {
        // The decoded path is checked because an encoded mark, as in "a%3Fcc=b", would become the
        // start of header fields for a mail client that decodes first.
        if (url.path().isEmpty() || url.path(QUrl::FullyDecoded).contains(u'?'))
            return {};
        // Mail clients read more than addresses from a link, some of them files to attach: only
        // the plain header fields may ride along.
        const QList<std::pair<QString, QString>> fields = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
        for (const auto& field : fields) {
            const QString name = field.first.toLower();
            // One field outside this list refuses the whole link instead of being dropped from it.
            if (name != u"subject" && name != u"body" && name != u"cc" && name != u"bcc" && name != u"to")
                return {};
        }
        return url;
    }
    return {};
}

QString LinkOpener::shownTarget(const QString& href)
{
    const QUrl url = allowedUrl(href);
    return url.isEmpty() ? href : QString::fromLatin1(url.toEncoded());
}

bool LinkOpener::open(const QString& href)
{
    const QUrl url = allowedUrl(href);
    if (url.isEmpty()) {
        Q_EMIT refused(href);
        return false;
    }
    // An empty function tests false, which selects the desktop's handler.
    if (m_opener)
        m_opener(url);
    else
        QDesktopServices::openUrl(url);
    return true;
}

void LinkOpener::setOpener(Opener opener)
{
    m_opener = std::move(opener);
}
