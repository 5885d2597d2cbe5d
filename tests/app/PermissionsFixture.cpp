// The permission views' fixture: the real service with its six checks answered from `answers`
// (each question logged) and an opener that logs the anchor, plus a fresh read of the stored
// settings. QML: import PermsFixture 1.0, singleton PermsFixture.
#include "Permissions.h"
#include "VuskSettings.h"

#include <QQmlEngine>
#include <QSettings>
#include <QVariantMap>

class PermsFixture : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap answers MEMBER m_answers)
    Q_PROPERTY(QStringList log READ log)

public:
    PermsFixture()
    {
        const auto probe = [this](const char* name) {
            return [this, name] {
                m_log << QString::fromLatin1(name);
                return m_answers.value(QString::fromLatin1(name)).toBool();
            };
        };
        Permissions::Probes probes;
        probes.screen = probe("screen");
        probes.accessibility = probe("ax");
        probes.microphone = probe("mic");
        probes.speech = probe("speech");
        probes.contacts = probe("contacts");
        probes.calendar = probe("calendar");
        Permissions::shared().setProbes(probes);
        Permissions::shared().setOpener([this](const QString& anchor) { m_log << anchor; });
    }
    ~PermsFixture() override
    {
        Permissions::shared().setProbes({});
        Permissions::shared().setOpener({});
    }

    QStringList log() const { return m_log; }
    Q_INVOKABLE void clearLog() { m_log.clear(); }

    // What the settings file holds now, read by a settings object of its own.
    Q_INVOKABLE QVariant stored(const QString& key) const
    {
        QSettings s(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vandrelis"),
                    QStringLiteral("Vusk"));
        return s.value(key);
    }

    Q_INVOKABLE void resetSettings()
    {
        VuskSettings::shared().setAutoApproveAll(false);
        VuskSettings::shared().setTakeoverEnabled(false);
    }

private:
    QVariantMap m_answers;
    QStringList m_log;
};

static void registerPermsFixture()
{
    qmlRegisterSingletonType<PermsFixture>("PermsFixture", 1, 0, "PermsFixture",
                                           [](QQmlEngine*, QJSEngine*) -> QObject* { return new PermsFixture; });
}
Q_CONSTRUCTOR_FUNCTION(registerPermsFixture)

#include "PermissionsFixture.moc"
