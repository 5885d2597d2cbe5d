#include "MenuBarClock.h"

#include "ElapsedTicker.h"

#include <QRegularExpression>

MenuBarClock::MenuBarClock(QObject* parent)
    : QObject(parent)
{
    m_timer.setInterval(20000);
    connect(&m_timer, &QTimer::timeout, this, &MenuBarClock::refresh);
    refresh();
}

void MenuBarClock::setActive(bool active)
{
    if (active == m_timer.isActive())
        return;
    if (active) {
        // Hidden, the clock stood still: it shows the time again as it comes back.
        refresh();
        m_timer.start();
    }
    else
        m_timer.stop();
    Q_EMIT activeChanged();
}

void MenuBarClock::refresh()
{
    const QString text = format(QDateTime::fromMSecsSinceEpoch(ElapsedTicker::instance()->now()), QLocale());
    if (text != m_text) {
        m_text = text;
        Q_EMIT textChanged();
    }
}

QString MenuBarClock::format(const QDateTime& moment, const QLocale& locale)
{
    // The locale's short time, with any seconds field (and the separator before it) taken out.
    static const QRegularExpression seconds(QStringLiteral("[^hHmaAp\\s]?s+"));
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    timeFormat.remove(seconds);
    const QDate date = moment.date();
    return QStringLiteral("%1 %2 %3")
        .arg(locale.dayName(date.dayOfWeek(), QLocale::ShortFormat), locale.toString(date.day()),
             locale.toString(moment.time(), timeFormat));
}
