#pragma once

#include "DesktopAppearance.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusVariant>
#include <QObject>
#include <QVariant>

#include <memory>

// Stands in for the desktop portal's Settings interface, on its own bus connection.
class FakePortal : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    QVariant colorScheme = 0u;
    QVariant animations; // invalid: the portal does not offer the key

public Q_SLOTS:
    QDBusVariant Read(const QString& ns, const QString& key);

Q_SIGNALS:
    void SettingChanged(const QString& ns, const QString& key, const QDBusVariant& value);
};

// What a view test drives: the fake portal, and a fresh appearance source started with a given
// environment. The theme it feeds is the application's one.
class PortalFixture : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant colorScheme READ colorScheme WRITE setColorScheme NOTIFY stateChanged)
    Q_PROPERTY(QVariant animations READ animations WRITE setAnimations NOTIFY stateChanged)
    Q_PROPERTY(bool settled READ settled NOTIFY stateChanged)

public:
    PortalFixture();
    ~PortalFixture() override;

    QVariant colorScheme() const { return m_portal.colorScheme; }
    // Also tells listeners, as the portal does when the desktop changes the setting.
    void setColorScheme(const QVariant& value);
    QVariant animations() const { return m_portal.animations; }
    void setAnimations(const QVariant& value);
    bool settled() const { return m_source && m_source->isSettled(); }

    Q_INVOKABLE bool startPortal();
    Q_INVOKABLE void stopPortal();
    // Replaces the appearance source by one started under these two variables (empty: unset).
    Q_INVOKABLE void startSource(const QString& appearanceEnv, const QString& reduceMotionEnv);
    Q_INVOKABLE void stopSource();

Q_SIGNALS:
    void stateChanged();

private:
    FakePortal m_portal;
    QDBusConnection m_bus;
    bool m_registered = false;
    std::unique_ptr<DesktopAppearance> m_source;
};
