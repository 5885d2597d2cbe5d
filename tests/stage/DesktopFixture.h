#pragma once

#include <QObject>
#include <QTemporaryDir>

// What the desktop's Qt Quick Test cannot do from QML: fix the views' clock and locale, write
// fixture pictures, and point the desktop's settings at an empty fixture home.
class DesktopFixture : public QObject
{
    Q_OBJECT
public:
    DesktopFixture();
    ~DesktopFixture() override;

    // Milliseconds since the epoch of a local date and time.
    Q_INVOKABLE double localTime(int year, int month, int day, int hour, int minute) const;
    Q_INVOKABLE void setNow(double msSinceEpoch);
    Q_INVOKABLE void setLocale(const QString& name);
    // A PNG whose left half is `left` and right half `right`.
    Q_INVOKABLE QString splitPicture(int width, int height, const QColor& left, const QColor& right);
    Q_INVOKABLE QString notAPicture();
    Q_INVOKABLE bool removeFile(const QString& path);
    // The desktop's settings: XDG_CURRENT_DESKTOP, and GNOME's picture keys (real `gsettings` over
    // a fixture schema) or XFCE's backdrop file.
    Q_INVOKABLE void setDesktop(const QString& name);
    Q_INVOKABLE bool gnomeSettings(const QString& lightUri, const QString& darkUri);
    Q_INVOKABLE bool xfceSettings(const QString& image);

private:
    void useSources(const QString& gsettings);

    QTemporaryDir m_dir;
    int m_count = 0;
};
