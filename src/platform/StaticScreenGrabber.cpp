/*
 * Prepared results wait in a list that grabbing drains down to its last entry, so a test can
 * script a sequence of images and failures.
 */
#include "StaticScreenGrabber.h"

void StaticScreenGrabber::pushImage(const QImage& image, QRect bounds, quint32 displayId)
{
    Result r;
    r.image = image.convertToFormat(QImage::Format_RGB32);
    // An 800x600 image without bounds gets the rectangle at (0, 0) of that size.
    r.bounds = bounds.isNull() ? QRect(QPoint(0, 0), image.size()) : bounds;
    r.displayId = displayId;
    r.method = QStringLiteral("static");
    push(std::move(r));
}

void StaticScreenGrabber::pushFailure(Result::Failure failure, QString error, int status)
{
    Result r;
    r.failure = failure;
    r.error = std::move(error);
    r.status = status;
    push(std::move(r));
}

ScreenGrabber::Result StaticScreenGrabber::grabMainDisplay()
{
    ++m_grabs;
    if (m_results.isEmpty()) {
        Result r;
        r.failure = Result::Failure::NoDisplay;
        r.error = QStringLiteral("nenhuma imagem preparada");
        return r;
    }
    // The last entry is copied, not taken, so a filled list never becomes empty.
    if (m_results.size() > 1)
        return m_results.takeFirst();
    return m_results.first();
}
