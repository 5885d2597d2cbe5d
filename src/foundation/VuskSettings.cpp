#include "VuskSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

VuskSettings& VuskSettings::shared()
{
    static VuskSettings* instance = new VuskSettings; // lives for the whole process
    return *instance;
}

VuskSettings::VuskSettings()
    : m_store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vandrelis"),
              QStringLiteral("Vusk")),
      m_fallbacks(fallbacksFor(m_store.fileName()))
{
    m_autoApproveAll = m_store.value(QLatin1String(kAutoApproveAllKey), false).toBool();
    m_takeoverEnabled = m_store.value(QLatin1String(kTakeoverEnabledKey), false).toBool();
}

QStringList VuskSettings::fallbacksFor(const QString& settingsFile)
{
    // QSettings reads the user's files and then, for each name, that name under every generic
    // configuration folder but the user's own (the first); it takes the folders as the variable
    // spells them and makes each file's path absolute when the store is made.
    const QFileInfo file(settingsFile);
    const QString maker = file.dir().dirName();
    const QStringList names{maker + u'/' + file.fileName(), maker + u'.' + file.suffix()};
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    if (!folders.isEmpty())
        folders.removeFirst();
    QStringList files;
    for (const QString& name : names) {
        for (const QString& folder : std::as_const(folders))
            files << QFileInfo(folder + u'/' + name).absoluteFilePath();
    }
    return files;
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
