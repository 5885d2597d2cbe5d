#pragma once

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

// The menu bar's clock: the weekday, the day of the month, the hour and the minute in the user's
// locale, read from the views' clock (ElapsedTicker's, which tests and the gallery fix) when made
// and then every 20 s while active; read again when it becomes active.
class MenuBarClock : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(int interval READ interval CONSTANT)
public:
    explicit MenuBarClock(QObject* parent = nullptr);

    bool isActive() const { return m_timer.isActive(); }
    void setActive(bool active);
    QString text() const { return m_text; }
    int interval() const { return m_timer.interval(); }

    // The clock's text for a moment in a locale: abbreviated weekday, day, hour and minute
    // (with the locale's AM/PM marker where it uses a 12-hour clock), no seconds.
    static QString format(const QDateTime& moment, const QLocale& locale);

public Q_SLOTS:
    // Reads the clock now (the timer's work).
    void refresh();

Q_SIGNALS:
    void activeChanged();
    void textChanged();

private:
    QTimer m_timer;
    QString m_text;
};
