#include "UiSetup.h"

#include "Fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>

namespace UiSetup {

void prepareApplication()
{
    // Software rendering: a fraction of the CPU that OpenGL through llvmpipe costs on machines
    // without a GPU, and the same pixels on every machine.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // Fixed so that no desktop style changes the controls' looks.
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    QFont font(Fonts::uiFamily());
    // Emoji inside ordinary texts come from the colour font, whatever fontconfig would pick.
    font.setFamilies({Fonts::uiFamily(), Fonts::emojiFamily()});
    font.setPixelSize(13);
    font.setHintingPreference(QFont::PreferNoHinting);
    QGuiApplication::setFont(font);

    const QStringList missing = missingFontFamilies();
    if (!missing.isEmpty())
        qWarning("views: fonts missing, texts will not look as designed: %s",
                 qPrintable(missing.join(QStringLiteral(", "))));
}

void prepareEngine(QQmlEngine& engine)
{
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
}

QStringList missingFontFamilies()
{
    QStringList missing;
    const QStringList families = QFontDatabase::families();
    for (const QString& family :
         {Fonts::uiFamily(), Fonts::monoFamily(), Fonts::emojiFamily(), Fonts::symbolFamily()}) {
        if (!families.contains(family))
            missing.append(family);
    }
    return missing;
}

} // namespace UiSetup
