#include "PortalFixture.h"

#include "QX.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QQmlEngine>

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");

void setEnv(const char* name, const QString& value)
{
    if (value.isEmpty())
        qunsetenv(name);
    else
        qputenv(name, value.toUtf8());
}

void registerFixture()
{
    qmlRegisterSingletonType<PortalFixture>("Vusk.TestSupport", 1, 0, "PortalFixture",
                                            [](QQmlEngine*, QJSEngine*) -> QObject* { return new PortalFixture; });
}
Q_CONSTRUCTOR_FUNCTION(registerFixture)

} // namespace

QDBusVariant FakePortal::Read(const QString& ns, const QString& key)
{
    QVariant value;
    if (ns == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme"))
        value = colorScheme;
    else if (ns == QLatin1String("org.gnome.desktop.interface") && key == QLatin1String("enable-animations"))
        value = animations;
    if (!value.isValid()) {
        sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("Requested setting not found"));
        return {};
    }
    // The real portal wraps the value in a second variant.
    return QDBusVariant(QVariant::fromValue(QDBusVariant(value)));
}

PortalFixture::PortalFixture()
    : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fakeportal")))
{
    QDBusMetaType::typeToSignature(QMetaType::fromType<QDBusVariant>());
    m_bus.registerObject(kPath, &m_portal, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
}

PortalFixture::~PortalFixture()
{
    m_source.reset();
    stopPortal();
    m_bus.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(QStringLiteral("fakeportal"));
}

void PortalFixture::setColorScheme(const QVariant& given)
{
    // Numbers from QML arrive as int or double; the portal sends an unsigned 32-bit integer.
    const bool number = given.typeId() == QMetaType::Int || given.typeId() == QMetaType::Double;
    const QVariant value = number ? QVariant(given.toUInt()) : given;
    m_portal.colorScheme = value;
    Q_EMIT m_portal.SettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                                   QDBusVariant(value));
    Q_EMIT stateChanged();
}

void PortalFixture::setAnimations(const QVariant& value)
{
    m_portal.animations = value;
    if (value.isValid())
        Q_EMIT m_portal.SettingChanged(QStringLiteral("org.gnome.desktop.interface"),
                                       QStringLiteral("enable-animations"), QDBusVariant(value));
    Q_EMIT stateChanged();
}

bool PortalFixture::startPortal()
{
    if (!m_registered)
        m_registered = m_bus.registerService(kService);
    return m_registered;
}

void PortalFixture::stopPortal()
{
    if (m_registered)
        m_bus.unregisterService(kService);
    m_registered = false;
}

void PortalFixture::stopSource()
{
    m_source.reset();
    Q_EMIT stateChanged();
}

void PortalFixture::startSource(const QString& appearanceEnv, const QString& reduceMotionEnv)
{
    m_source.reset();
    setEnv("VUSK_APPEARANCE", appearanceEnv);
    setEnv("VUSK_REDUCE_MOTION", reduceMotionEnv);
    m_source = std::make_unique<DesktopAppearance>(QX::instance());
    connect(m_source.get(), &DesktopAppearance::settled, this, &PortalFixture::stateChanged);
    m_source->start();
    qunsetenv("VUSK_APPEARANCE");
    qunsetenv("VUSK_REDUCE_MOTION");
    Q_EMIT stateChanged();
}
