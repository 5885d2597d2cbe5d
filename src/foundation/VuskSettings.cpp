#include "VuskSettings.h"

VuskSettings& VuskSettings::shared()
{
    static VuskSettings* instance = new VuskSettings; // lives for the whole process
    return *instance;
}

VuskSettings::VuskSettings()
    : m_store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vandrelis"),
              QStringLiteral("Vusk"))
{
    m_autoApproveAll = m_store.value(QLatin1String(kAutoApproveAllKey), false).toBool();
    m_takeoverEnabled = m_store.value(QLatin1String(kTakeoverEnabledKey), false).toBool();
}

void VuskSettings::setAutoApproveAll(bool value)
{
    m_autoApproveAll = value;
    m_store.setValue(QLatin1String(kAutoApproveAllKey), value);
    m_store.sync();
    Q_EMIT autoApproveAllChanged(value);
}

void VuskSettings::setTakeoverEnabled(bool value)
{
    m_takeoverEnabled = value;
    m_store.setValue(QLatin1String(kTakeoverEnabledKey), value);
    m_store.sync();
    Q_EMIT takeoverEnabledChanged(value);
}
