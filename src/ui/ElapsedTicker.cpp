/*
 * Keeps the elapsed-time texts current with one shared single-shot timer. An active counter with a
 * valid start registers with the ticker; each tick() refreshes the registered counters, collects
 * the instant at which each changes next, and sleeps until the earliest. Adding a counter ticks at
 * once, so its text is right immediately and the sleep is shortened if needed.
 */
#include "ElapsedTicker.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr qint64 kSecond = 1000;
// A far-future start need not keep a timer armed for days; the ticker looks again after this.
constexpr qint64 kLongestSleep = 3600 * kSecond;

// A sum overflows only when both operands have the same sign, so the sign of b alone tells which
// bound was passed.
qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 r;
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return r;
}

} // namespace

QString formatElapsed(double seconds)
{
    qint64 s = 0;
    if (std::isnan(seconds) || seconds <= 0)
        s = 0;
    else if (seconds >= 9223372036854775808.0) // 2^63, also +infinity
        s = std::numeric_limits<qint64>::max();
    else
        s = static_cast<qint64>(std::trunc(seconds));
    // Minutes are not folded into hours: 3725.9 becomes 3725 and shows as 62:05.
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

ElapsedTicker::ElapsedTicker(QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ElapsedTicker::tick);
}

ElapsedTicker *ElapsedTicker::instance()
{
    // Never deleted, so counters destroyed late during shutdown can still call remove().
    static ElapsedTicker *ticker = new ElapsedTicker;
    return ticker;
}

void ElapsedTicker::setClock(Clock clock)
{
    m_clock = std::move(clock);
    tick();
}

qint64 ElapsedTicker::now() const
{
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

void ElapsedTicker::add(ElapsedCounter *counter)
{
    if (m_counters.contains(counter))
        return;
    m_counters.append(counter);
    tick();
}

// With others left the timer is not touched; a wake meant for the removed counter just refreshes
// the rest.
void ElapsedTicker::remove(ElapsedCounter *counter)
{
    m_counters.removeOne(counter);
    if (m_counters.isEmpty()) {
        m_timer.stop();
        m_nextWake = -1;
    }
}

void ElapsedTicker::tick()
{
    const qint64 t = now();
    qint64 wake = saturatingAdd(t, kLongestSleep);
    // A counter may leave while others refresh (a text change can hide a label).
    const auto counters = m_counters;
    for (ElapsedCounter *c : counters) {
        if (m_counters.contains(c))
            wake = std::min(wake, c->refresh(t));
    }
    if (m_counters.isEmpty()) {
        m_timer.stop();
        m_nextWake = -1;
        return;
    }
    m_nextWake = wake;
    // At most 3,600,000 ms, so the conversion to int cannot overflow.
    m_timer.start(int(std::clamp<qint64>(wake - t, 0, kLongestSleep)));
}

ElapsedCounter::ElapsedCounter(QObject *parent)
    : QObject(parent)
{
}

ElapsedCounter::~ElapsedCounter()
{
    if (m_registered)
        ElapsedTicker::instance()->remove(this);
}

void ElapsedCounter::setStartedAt(const QDateTime &startedAt)
{
    if (startedAt == m_startedAt && startedAt.isValid() == m_startedAt.isValid())
        return;
    m_startedAt = startedAt;
    Q_EMIT startedAtChanged();
    if (m_registered) {
        // Re-register so the shared sleep follows the new start.
        ElapsedTicker::instance()->remove(this);
        m_registered = false;
    }
    updateMembership();
    // An unregistered counter gets no ticks, so its text is brought up to date here once.
    if (!m_registered)
        refresh(ElapsedTicker::instance()->now());
}

// Deactivating leaves the last text standing.
void ElapsedCounter::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    Q_EMIT activeChanged();
    updateMembership();
}

void ElapsedCounter::updateMembership()
{
    const bool want = m_active && m_startedAt.isValid();
    if (want == m_registered)
        return;
    // Set before add(), which ticks at once: a textChanged handler may deactivate this counter,
    // and updateMembership() must then see it as registered to remove it.
    m_registered = want;
    if (want)
        ElapsedTicker::instance()->add(this);
    else
        ElapsedTicker::instance()->remove(this);
}

qint64 ElapsedCounter::refresh(qint64 nowMs)
{
    // One second from now is the fallback for an invalid start or arithmetic that overflows.
    qint64 next = saturatingAdd(nowMs, kSecond);
    QString text = QStringLiteral("0:00");
    if (m_startedAt.isValid()) {
        const qint64 start = m_startedAt.toMSecsSinceEpoch();
        text = formatElapsed((double(nowMs) - double(start)) / 1000.0);
        qint64 elapsed;
        // With start 10000 and now 12500, elapsed is 2500 and whole 2, so the next change is at
        // 10000 + 3000 = 13000. Before the start whole is 0, and the next change is at 11000, when
        // 0:01 first shows.
        if (!__builtin_sub_overflow(nowMs, start, &elapsed)) {
            // The next whole second after the start that lies after now.
            const qint64 whole = elapsed < 0 ? 0 : elapsed / kSecond;
            qint64 offset;
            if (!__builtin_mul_overflow(whole + 1, kSecond, &offset))
                next = saturatingAdd(start, offset);
        }
    }
    if (text != m_text) {
        m_text = text;
        Q_EMIT textChanged();
    }
    return next;
}
