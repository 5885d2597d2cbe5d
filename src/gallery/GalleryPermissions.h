#pragma once

#include <QObject>
#include <QVariantMap>

// The permission pages' facilities: the real service answering from fixed values, and an opener
// that opens nothing, so no page depends on or touches the machine it is rendered on.
class GalleryPermissions : public QObject
{
    Q_OBJECT
public:
    // `answers` maps "screen", "ax", "mic", "speech", "contacts" and "calendar" to true or false.
    // Returns true, so a page can give the answers in a binding, before the view first asks.
    Q_INVOKABLE bool answer(const QVariantMap& answers);
};
