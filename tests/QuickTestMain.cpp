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

// Through one more macro, so that the test is reported under its own name.
#define VUSK_QUICK_TEST_MAIN(name) QUICK_TEST_MAIN_WITH_SETUP(name, QuickTestSetup)
VUSK_QUICK_TEST_MAIN(VUSK_QUICK_TEST_NAME)

#include "QuickTestMain.moc"
