/*
 * Applies the environment's overrides to the theme, then subscribes to the portal and reads the
 * settings that were not overridden. Replies and change signals both pass through unwrap() to
 * apply(), where portal values reach the theme. Reads are asynchronous and need a running event
 * loop; m_pendingReads counts them, and settled() is emitted when none is left.
 */
#include "DesktopAppearance.h"

#include "QX.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAppearance, "vusk.ui.appearance")

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearanceNs = QStringLiteral("org.freedesktop.appearance");
const QString kSchemeKey = QStringLiteral("color-scheme");
const QString kInterfaceNs = QStringLiteral("org.gnome.desktop.interface");
const QString kAnimationsKey = QStringLiteral("enable-animations");

// The portal's Read wraps the value in one more variant than its signal does.
QVariant unwrap(QVariant v)
{
    // Read's reply takes two rounds to reach the number or bool, a signal's value none. The bound
    // ends the loop on deeper nesting, and such a value is returned still wrapped.
    for (int depth = 0; depth < 4 && v.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        v = v.value<QDBusVariant>().variant();
    return v;
}

} // namespace

// The theme is not owned: it must be non-null and outlive this object.
DesktopAppearance::DesktopAppearance(QX* theme, const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , m_theme(theme)
    , m_bus(bus)
{
}

DesktopAppearance::~DesktopAppearance()
{
    // At once, not when the bus thread notices: a new source at this address would otherwise be
    // taken for this one and not subscribed.
    if (m_subscribed)
        m_bus.disconnect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                         SLOT(onSettingChanged(QString,QString,QDBusVariant)));
}

void DesktopAppearance::start()
{
    // Later calls do nothing and do not emit settled() again.
    if (m_started)
        return;
    m_started = true;

    const QString appearance = qEnvironmentVariable("VUSK_APPEARANCE").trimmed().toLower();
    if (appearance == QLatin1String("dark") || appearance == QLatin1String("light")) {
        m_theme->setAppearance(appearance == QLatin1String("dark") ? QX::Appearance::Dark
                                                                    : QX::Appearance::Light);
        // Keeps the portal from overruling the variable: the scheme is neither read below nor
        // accepted by apply().
        m_followScheme = false;
    } else if (!appearance.isEmpty()) {
        qCWarning(lcAppearance, "VUSK_APPEARANCE must be light or dark; following the desktop");
    }
    // Anything but these four values, unset included, leaves motion to the portal without a
    // warning. An explicit 0 is an override too: motion stays on whatever the desktop says.
    const QString motion = qEnvironmentVariable("VUSK_REDUCE_MOTION").trimmed().toLower();
    if (motion == QLatin1String("1") || motion == QLatin1String("true")) {
        m_theme->setReduceMotion(true);
        m_followMotion = false;
    } else if (motion == QLatin1String("0") || motion == QLatin1String("false")) {
        m_theme->setReduceMotion(false);
        m_followMotion = false;
    }

    if (m_bus.isConnected() && (m_followScheme || m_followMotion)) {
        // QtDBus registers its own types lazily; connecting a slot that takes a variant before
        // anything else used one fails.
        QDBusMetaType::typeToSignature(QMetaType::fromType<QDBusVariant>());
        // Subscribed before the reads, so no change between read and subscription is lost.
        m_subscribed = m_bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                                     SLOT(onSettingChanged(QString,QString,QDBusVariant)));
        if (!m_subscribed)
            qCWarning(lcAppearance, "cannot follow the desktop portal's settings");
        if (m_followScheme)
            read(kAppearanceNs, kSchemeKey);
        if (m_followMotion)
            read(kInterfaceNs, kAnimationsKey);
    }
    // Nothing was asked, because both settings are overridden or there is no bus. The signal then
    // comes from inside start(), so listeners have to be connected before calling it.
    if (m_pendingReads == 0)
        Q_EMIT settled();
}

void DesktopAppearance::read(const QString& ns, const QString& key)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    call << ns << key;
    ++m_pendingReads;
    // Being a child of this object, the watcher goes away with it, and a reply arriving later
    // finds nothing to call.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, ns, key](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *w;
        // A failed read leaves the theme as it was but still counts as answered, so settled() does
        // not wait for a missing portal setting.
        if (reply.isError())
            qCDebug(lcAppearance, "portal setting %s %s not read: %s", qPrintable(ns), qPrintable(key),
                    qPrintable(reply.error().message()));
        else
            apply(ns, key, unwrap(QVariant::fromValue(reply.value())));
        // Counted down after apply(), so that the theme already holds the values when settled() is
        // emitted.
        if (--m_pendingReads == 0)
            Q_EMIT settled();
    });
}

// Found by its signature text in the SLOT() strings of connect and disconnect; a changed parameter
// list has to be changed there too.
void DesktopAppearance::onSettingChanged(const QString& ns, const QString& key, const QDBusVariant& value)
{
    apply(ns, key, unwrap(value.variant()));
}

void DesktopAppearance::apply(const QString& ns, const QString& key, const QVariant& value)
{
    // The one subscription brings changes of every portal setting, so namespace, key and override
    // are checked for each value.
    if (ns == kAppearanceNs && key == kSchemeKey && m_followScheme) {
        // Only true integers count: toLongLong() would also turn the string "1" into 1.
        const int type = value.typeId();
        const bool number = type == QMetaType::UInt || type == QMetaType::Int || type == QMetaType::UShort
            || type == QMetaType::Short || type == QMetaType::UChar || type == QMetaType::ULongLong
            || type == QMetaType::LongLong;
        // 1 is "prefer dark"; "no preference" (0), "prefer light" (2) and anything else are light.
        m_theme->setAppearance(number && value.toLongLong() == 1 ? QX::Appearance::Dark : QX::Appearance::Light);
    } else if (ns == kInterfaceNs && key == kAnimationsKey && m_followMotion) {
        // The setting says animations are on, the theme wants the opposite. A value that is not a
        // bool changes nothing.
        if (value.metaType() == QMetaType::fromType<bool>())
            m_theme->setReduceMotion(!value.toBool());
    }
}
