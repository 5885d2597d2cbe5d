#include "GalleryRenderer.h"

#include "QX.h"
#include "SteppedAnimationDriver.h"
#include "UiSetup.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <cmath>
#include <cstdio>

namespace {

const QString kPagesDir = QStringLiteral(":/gallery/pages");

void complain(const QString& text)
{
    std::fprintf(stderr, "vusk-gallery: %s\n", qPrintable(text));
}

} // namespace

GalleryRenderer::GalleryRenderer(const QDir& out)
    : m_out(out)
    , m_engine(std::make_unique<QQmlEngine>())
    , m_window(std::make_unique<QQuickWindow>())
    , m_driver(new SteppedAnimationDriver)
{
    UiSetup::prepareEngine(*m_engine);
    m_driver->install();
    m_window->setFlags(Qt::FramelessWindowHint);
}

GalleryRenderer::~GalleryRenderer()
{
    m_window.reset();
    m_engine.reset();
    m_driver->uninstall();
    delete m_driver;
}

QStringList GalleryRenderer::pageNames()
{
    QStringList names;
    for (const QString& file : QDir(kPagesDir).entryList({QStringLiteral("*.qml")}, QDir::Files, QDir::Name))
        names.append(file.chopped(4));
    return names;
}

bool GalleryRenderer::render(const QString& page)
{
    if (!pageNames().contains(page)) {
        complain(QStringLiteral("no page named %1").arg(page));
        return false;
    }
    const bool light = renderIn(page, false);
    const bool dark = renderIn(page, true);
    return light && dark;
}

bool GalleryRenderer::renderIn(const QString& page, bool dark)
{
    QX* theme = QX::instance();
    theme->setAppearance(dark ? QX::Appearance::Dark : QX::Appearance::Light);
    theme->setReduceMotion(page.endsWith(QLatin1String("still")));
    m_window->setColor(theme->bg());

    QQmlComponent component(m_engine.get(), QUrl(QStringLiteral("qrc:/gallery/pages/%1.qml").arg(page)));
    std::unique_ptr<QObject> object(component.create());
    auto* item = qobject_cast<QQuickItem*>(object.get());
    if (!item) {
        complain(QStringLiteral("page %1 did not load: %2").arg(page, component.errorString().trimmed()));
        return false;
    }
    item->setParentItem(m_window->contentItem());
    const int width = int(std::ceil(item->width() > 0 ? item->width() : item->implicitWidth()));
    const int height = int(std::ceil(item->height() > 0 ? item->height() : item->implicitHeight()));
    if (width <= 0 || height <= 0) {
        complain(QStringLiteral("page %1 has no size").arg(page));
        return false;
    }
    item->setSize(QSizeF(width, height));
    m_window->resize(width, height);
    if (!m_window->isVisible())
        m_window->show();

    const QDeadlineTimer deadline(5000);
    while (!m_window->isExposed() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // A page that loads something off the GUI thread says when it is done through `ready`.
    while (item->property("ready").isValid() && !item->property("ready").toBool() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    // Animations begun while the page was made start their timers on the next pass of the event
    // loop; on the second appearance the window is already exposed and the wait above runs none.
    QCoreApplication::processEvents();
    m_driver->advanceTo(m_driver->elapsed() + m_animationTime);
    QCoreApplication::processEvents();

    // Opaque, whatever the platform's window format: the same page gives the same file.
    const QImage image = m_window->grabWindow().convertToFormat(QImage::Format_RGB32);
    const QString file = m_out.filePath(QStringLiteral("%1-%2.png").arg(page, dark ? "dark" : "light"));
    if (image.isNull() || !image.save(file)) {
        complain(QStringLiteral("page %1 not written to %2").arg(page, file));
        return false;
    }
    return true;
}
