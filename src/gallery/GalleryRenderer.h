#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

#include <memory>

class QQmlEngine;
class QQuickWindow;
class SteppedAnimationDriver;

// Renders gallery pages to `<page>-<light|dark>.png`. A page whose state ends in "still" is drawn
// with reduce-motion on.
class GalleryRenderer
{
public:
    explicit GalleryRenderer(const QDir& out);
    ~GalleryRenderer();

    static QStringList pageNames();
    // Animations on a page are advanced to this time (ms) before it is grabbed.
    void setAnimationTime(qint64 ms) { m_animationTime = ms; }
    // False, with the reason on stderr, when the page did not load or its image was not written.
    bool render(const QString& page);

private:
    bool renderIn(const QString& page, bool dark);

    QDir m_out;
    qint64 m_animationTime = 300;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    SteppedAnimationDriver* m_driver;
};
