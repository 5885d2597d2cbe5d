// The main of every Qt Quick Test: the views are set up as the app sets them up, and a test does
// not run when a pinned font is missing (its geometry and pixels would mean nothing).
#include "UiSetup.h"

#include <QQmlEngine>
#include <QtQuickTest>

#include <cstdio>
#include <cstdlib>

class QuickTestSetup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        UiSetup::prepareApplication();
        const QStringList missing = UiSetup::missingFontFamilies();
        if (!missing.isEmpty()) {
            std::fprintf(stderr, "fonts missing (run scripts/install-deps.sh): %s\n",
                         qPrintable(missing.join(QStringLiteral(", "))));
            std::exit(1);
        }
    }
    void qmlEngineAvailable(QQmlEngine* engine) { UiSetup::prepareEngine(*engine); }
};

QUICK_TEST_MAIN_WITH_SETUP(vusk_views, QuickTestSetup)

#include "QuickTestMain.moc"
