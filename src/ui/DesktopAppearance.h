#pragma once

#include <QDBusConnection>
#include <QObject>

class QDBusPendingCallWatcher;
class QDBusVariant;
class QX;

// Feeds the theme's appearance and reduce-motion from the desktop portal's settings: read once at
// start without blocking, then followed through the portal's change signal. VUSK_APPEARANCE
// (light or dark) and VUSK_REDUCE_MOTION (1 or 0) override the portal. Without a portal the
// appearance stays light and motion stays on.
class DesktopAppearance : public QObject
{
    Q_OBJECT

public:
    explicit DesktopAppearance(QX* theme, const QDBusConnection& bus = QDBusConnection::sessionBus(),
                               QObject* parent = nullptr);
    ~DesktopAppearance() override;

    void start();
    // True once both first reads have been answered (or failed), or were overridden.
    bool isSettled() const { return m_pendingReads == 0 && m_started; }

Q_SIGNALS:
    void settled();

private Q_SLOTS:
    void onSettingChanged(const QString& ns, const QString& key, const QDBusVariant& value);

private:
    void read(const QString& ns, const QString& key);
    void apply(const QString& ns, const QString& key, const QVariant& value);

    QX* m_theme;
    QDBusConnection m_bus;
    bool m_started = false;
    bool m_subscribed = false;
    bool m_followScheme = true;
    bool m_followMotion = true;
    int m_pendingReads = 0;
};
