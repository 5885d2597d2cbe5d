#include "StageFixture.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QQmlEngine>

namespace {

void registerFixture()
{
    qmlRegisterSingletonType<StageFixture>("Vusk.TestSupport", 1, 0, "StageFixture",
                                           [](QQmlEngine*, QJSEngine*) -> QObject* { return new StageFixture; });
}
Q_CONSTRUCTOR_FUNCTION(registerFixture)

} // namespace

QString StageFixture::desktopEntry(const QString& colour, const QString& suffix)
{
    const QString base = m_dir.filePath(QStringLiteral("app%1").arg(++m_count));
    QImage icon(64, 64, QImage::Format_ARGB32);
    icon.fill(QColor(colour));
    if (!icon.save(base + QStringLiteral(".png")))
        return {};
    QFile entry(base + suffix);
    if (!entry.open(QIODevice::WriteOnly))
        return {};
    entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Teste\nExec=true\nIcon=%1.png\n")
                    .arg(base)
                    .toUtf8());
    return entry.fileName();
}
