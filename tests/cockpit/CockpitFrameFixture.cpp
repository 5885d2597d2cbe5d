#include "ChatScript.h"

#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtGlobal>

namespace {

// The window's pixels under one item, as drawn with everything over and under it.
class WindowPixels : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE QImage under(QQuickItem* item) const
    {
        if (!item || !item->window())
            return {};
        const QRect area = item->mapRectToScene(item->boundingRect()).toAlignedRect();
        return item->window()->grabWindow().copy(area).convertToFormat(QImage::Format_ARGB32);
    }
    // "" when both are the same size and no channel of a pixel differs by more than `tolerance`
    // (antialiased edges may round either way); else the first difference.
    Q_INVOKABLE QString difference(const QImage& actual, const QImage& expected, int tolerance) const
    {
        if (actual.size() != expected.size())
            return QStringLiteral("size %1x%2 against %3x%4")
                .arg(actual.width())
                .arg(actual.height())
                .arg(expected.width())
                .arg(expected.height());
        for (int y = 0; y < actual.height(); ++y)
            for (int x = 0; x < actual.width(); ++x)
                if (!near(actual.pixel(x, y), expected.pixel(x, y), tolerance))
                    return QStringLiteral("%1,%2: %3 over %4")
                        .arg(x)
                        .arg(y)
                        .arg(QColor(actual.pixel(x, y)).name(), QColor(expected.pixel(x, y)).name());
        return {};
    }

private:
    static bool near(QRgb a, QRgb b, int tolerance)
    {
        return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance &&
               qAbs(qBlue(a) - qBlue(b)) <= tolerance && qAbs(qAlpha(a) - qAlpha(b)) <= tolerance;
    }
};

} // namespace

// The frame's views are driven by a scripted conversation over the real model.
static void registerCockpitFrameFixtures()
{
    registerChatScript();
    qmlRegisterSingletonType<WindowPixels>(
        "Vusk.Fixtures", 1, 0, "WindowPixels",
        [](QQmlEngine*, QJSEngine*) -> QObject* { return new WindowPixels; });
}
Q_CONSTRUCTOR_FUNCTION(registerCockpitFrameFixtures)

#include "CockpitFrameFixture.moc"
