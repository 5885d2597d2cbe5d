/*
 * Passes LongText's bounds and functions on to QML through a singleton without state of its own;
 * only types change on the way, the bounds becoming int and the result of head() a map.
 */
#pragma once

#include "LongText.h"

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The bounds of long texts and their notices, for the views.
class LongTextQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(LongText)
    QML_SINGLETON

    Q_PROPERTY(int planItemChars READ planItemChars CONSTANT)
    Q_PROPERTY(int planItems READ planItems CONSTANT)

public:
    using QObject::QObject;

    int planItemChars() const { return int(LongText::planItemChars); }
    int planItems() const { return int(LongText::planItems); }

    // { shown, omitted }
    Q_INVOKABLE QVariantMap head(const QString& text, int maxChars) const
    {
        const LongText::Head h = LongText::head(text, maxChars);
        // Views read these keys by name, so a renamed key gives them undefined, not a compile
        // error.
        return {{QStringLiteral("shown"), h.shown}, {QStringLiteral("omitted"), h.omitted}};
    }
    Q_INVOKABLE QString notice(qint64 omitted) const { return LongText::notice(omitted); }
    Q_INVOKABLE QString charsNotice(qint64 omitted) const { return LongText::charsNotice(omitted); }
    Q_INVOKABLE QString itemsNotice(qint64 omitted) const { return LongText::itemsNotice(omitted); }
};
