#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQmlEngine;
class QJSEngine;

// The one door through which a link in the app's text opens. Link targets are outside input (an
// answer can be steered by a web page), so only an absolute http or https address with a host, or
// a mailto address, goes to the desktop's handler; anything else is refused and nothing opens.
class LinkOpener : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using Opener = std::function<void(const QUrl&)>;

    static LinkOpener* instance();
    static LinkOpener* create(QQmlEngine*, QJSEngine*);

    // The address that would open for this link target, or an empty URL when it is refused.
    static QUrl allowedUrl(const QString& href);
    Q_INVOKABLE static bool isAllowed(const QString& href) { return !allowedUrl(href).isEmpty(); }
    // What a link shows under the pointer: the address that opens, in the encoded form the
    // desktop's handler is given, or the target as written when it is refused.
    Q_INVOKABLE static QString shownTarget(const QString& href);

    // Opens the target when the policy allows it; tells whether it did.
    Q_INVOKABLE bool open(const QString& href);

    // Replaces the desktop's handler (tests record what would open); an empty one restores it.
    void setOpener(Opener opener);

Q_SIGNALS:
    void refused(const QString& href);

private:
    explicit LinkOpener(QObject* parent = nullptr);

    Opener m_opener;
};
