#include "GalleryRenderer.h"

#include "QX.h"
#include "SteppedAnimationDriver.h"
#include "UiSetup.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThreadPool>

#include <algorithm>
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
    // Shown, and at the page's size: the window system answers a resize in its own time.
    while ((!m_window->isExposed() || m_window->size() != QSize(width, height)) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // A page that loads something off the GUI thread says when it is done through `ready`. Not by
    // a timer of its own: those run on animation time, which holds still until the page is drawn.
    while (item->property("ready").isValid() && !item->property("ready").toBool() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    // The models hand some work to the shared thread pool (an approval's reading of a long call, an
    // output's listing or table) and take its result back as an event: the page is drawn with all
    // of it in. Animation time holds still meanwhile, as it does above.
    QThreadPool* pool = QThreadPool::globalInstance();
    do {
        pool->waitForDone(int(std::max<qint64>(0, deadline.remainingTime())));
        QCoreApplication::processEvents();
    } while (pool->activeThreadCount() > 0 && !deadline.hasExpired());
    // Lists build their rows when the window is polished for a frame: one frame drawn now has them
    // built and their entrances begun.
    bool drawn = false;
    const QMetaObject::Connection frame =
        QObject::connect(m_window.get(), &QQuickWindow::frameSwapped, [&drawn] { drawn = true; });
    m_window->update();
    while (!drawn && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    QObject::disconnect(frame);
    // Animations begun while the page was made start their timers on a later pass of the event
    // loop, and what those passes deliver may begin more: every event already due is handled
    // before time moves.
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    while (dispatcher->processEvents(QEventLoop::AllEvents) && !deadline.hasExpired()) {
    }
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
