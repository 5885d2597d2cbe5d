#include "ChatScript.h"
#include "GalleryRenderer.h"
#include "ElapsedTicker.h"
#include "UiSetup.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(Vusk_UiPlugin)
Q_IMPORT_QML_PLUGIN(Vusk_StagePlugin)
Q_IMPORT_QML_PLUGIN(Vusk_FeedPlugin)
Q_IMPORT_QML_PLUGIN(Vusk_CockpitPlugin)
Q_IMPORT_QML_PLUGIN(Vusk_ShellPlugin)

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    registerChatScript();
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders the view pages to PNG files, in light and dark."));
    parser.addHelpOption();
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("Folder for the PNG files."),
                                 QStringLiteral("DIR"));
    const QCommandLineOption page(QStringLiteral("page"), QStringLiteral("Render only this page (repeatable)."),
                                  QStringLiteral("NAME"));
    const QCommandLineOption list(QStringLiteral("list"), QStringLiteral("Print the page names and quit."));
    const QCommandLineOption time(QStringLiteral("time"),
                                  QStringLiteral("Animation time in ms at which pages are drawn (300)."),
                                  QStringLiteral("MS"), QStringLiteral("300"));
    parser.addOptions({out, page, list, time});
    parser.process(app);

    if (parser.isSet(list)) {
        for (const QString& name : GalleryRenderer::pageNames())
            std::printf("%s\n", qPrintable(name));
        return 0;
    }
    if (!parser.isSet(out)) {
        std::fprintf(stderr, "vusk-gallery: --out DIR is required\n");
        return 2;
    }
    QDir dir(parser.value(out));
    if (!dir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "vusk-gallery: cannot create %s\n", qPrintable(dir.path()));
        return 2;
    }

    UiSetup::prepareApplication();
    // Elapsed times are drawn at a fixed instant, 2026-01-01 12:00 UTC (the pages count from it).
    ElapsedTicker::instance()->setClock([] { return qint64(1767268800000); });
    GalleryRenderer renderer(dir);
    bool ok = false;
    renderer.setAnimationTime(parser.value(time).toLongLong(&ok));
    if (!ok) {
        std::fprintf(stderr, "vusk-gallery: --time takes milliseconds\n");
        return 2;
    }
    const QStringList pages = parser.isSet(page) ? parser.values(page) : GalleryRenderer::pageNames();
    int failed = 0;
    for (const QString& name : pages)
        failed += renderer.render(name) ? 0 : 1;
    return failed == 0 ? 0 : 1;
}
