#pragma once

#include <QStringList>

class QQmlEngine;

// What the app, the view tests and the gallery do alike before their first window.
namespace UiSetup {

// Software renderer unless QT_QUICK_BACKEND names another, the Basic controls style, and the
// application fonts. Call once, after the QGuiApplication exists and before any window.
void prepareApplication();

// Makes the views' QML modules importable in an engine.
void prepareEngine(QQmlEngine& engine);

// The families that did not resolve to themselves (a missing font package); empty when all are there.
QStringList missingFontFamilies();

} // namespace UiSetup
