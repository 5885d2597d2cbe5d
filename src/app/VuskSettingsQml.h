#pragma once

#include "VuskSettings.h"

#include <QJSEngine>
#include <QtQml/qqml.h>

// The user's two switches as the QML singleton `VuskSettings`: the one shared object, so a switch
// flipped in a view is stored at once and seen by every other reader.
struct VuskSettingsForeign
{
    Q_GADGET
    QML_FOREIGN(VuskSettings)
    QML_NAMED_ELEMENT(VuskSettings)
    QML_SINGLETON

public:
    static VuskSettings* create(QQmlEngine*, QJSEngine*)
    {
        VuskSettings* s = &VuskSettings::shared();
        QJSEngine::setObjectOwnership(s, QJSEngine::CppOwnership);
        return s;
    }
};
