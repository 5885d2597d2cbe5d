#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// Which view draws a stage step, and the size bounds of its frame. A skinned window wins over
// kind and artifact; the listing, table and created-file windows need their own artifact case,
// else the generic card stands in. Every other kind has its card whatever artifact it carries.
class StepCardChoice : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    struct Choice
    {
        QString card;      // "browser", "codeEditor", "genericApp", "terminal", "webSearch", "appOp",
                           // "generic", "finder", "sheet" or "fileCreated"
        int maxWidth = 0;  // the widest the view is offered
        int minHeight = 0; // 0: no lower bound
        int maxHeight = 0; // 0: no upper bound
        // The bounds are applied by the step card; otherwise the card bounds itself to maxWidth.
        bool framed = false;

        bool operator==(const Choice&) const = default;
    };

    // skinCard and kind are the stage model's names; artifactType is the artifact's type name, or
    // empty when the step carries none.
    static Choice choose(bool hasSkin, const QString& skinCard, const QString& kind, const QString& artifactType);

    // The same for views: {card, maxWidth, minHeight, maxHeight, framed}.
    Q_INVOKABLE static QVariantMap of(bool hasSkin, const QString& skinCard, const QString& kind,
                                      const QString& artifactType);

    static StepCardChoice* create(QQmlEngine*, QJSEngine*) { return new StepCardChoice; }
};
