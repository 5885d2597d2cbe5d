#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQmlEngine;
class QJSEngine;

// What the session offers the assistant, asked anew at every call. Linux has no consent system:
// each check answers from the facility itself (a readable X display, the XTEST extension, an audio
// input, a configured speech service, readable contacts and calendar folders); each request checks
// again and each "settings" operation opens the desktop's matching page where one exists.
// Main thread only.
class Permissions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool vuskReady READ vuskReady)

public:
    using Check = std::function<bool()>;
    // Receives the anchor of the page to open ("Privacy_Calendars", ...).
    using Opener = std::function<void(const QString& anchor)>;

    // The six facilities; an empty function means "use the real check".
    struct Probes
    {
        Check screen, accessibility, microphone, speech, contacts, calendar;
    };

    // What "Ajustes" opens for an anchor: a settings program with its arguments, or a folder, or
    // nothing (both empty).
    struct SettingsTarget
    {
        QString program;
        QStringList arguments;
        QUrl folder;
    };

    static Permissions& shared();
    static Permissions* create(QQmlEngine*, QJSEngine*);

    Q_INVOKABLE bool hasScreenRecording() const;
    Q_INVOKABLE bool hasAccessibility() const;
    Q_INVOKABLE bool hasMicrophone() const;
    Q_INVOKABLE bool hasSpeech() const;
    Q_INVOKABLE bool hasContacts() const;
    Q_INVOKABLE bool hasCalendar() const;

    Q_INVOKABLE bool requestScreenRecording();
    Q_INVOKABLE bool requestAccessibility(bool prompt = true);
    Q_INVOKABLE void requestMicrophone();
    Q_INVOKABLE void requestSpeech();
    Q_INVOKABLE void requestContacts();
    Q_INVOKABLE void requestCalendar();

    Q_INVOKABLE void openScreenRecordingSettings();
    Q_INVOKABLE void openAccessibilitySettings();
    Q_INVOKABLE void openMicrophoneSettings();
    Q_INVOKABLE void openSpeechSettings();
    Q_INVOKABLE void openContactsSettings();
    Q_INVOKABLE void openCalendarSettings();
    Q_INVOKABLE void openAutomationSettings();
    Q_INVOKABLE void openFullDiskSettings();

    bool vuskReady() const;
    Q_INVOKABLE void requestAtStartup();
    Q_INVOKABLE void requestAll();
    Q_INVOKABLE QStringList missingCritical() const;

    // Whether a speech-to-text service is configured; set at start-up from the dictation's
    // configuration. Without it the answer is false.
    void setSpeechConfigured(Check configured);

    // Replaces the facilities' checks and the opener (tests, the gallery); empty members and an
    // empty opener restore the real ones.
    void setProbes(Probes probes);
    void setOpener(Opener opener);

    // The real checks, usable on their own.
    static bool xDisplayReadable();
    static bool xTestPresent();
    static bool audioInputPresent();
    // A folder that the user may read and list: it exists, the mode bits of the class the user
    // falls in grant read and search, and it opens. Write-only or unreadable counts as missing.
    static bool folderReadable(const QString& path);
    static QString contactsFolder();
    static QString calendarsFolder();

    // The settings page or folder for an anchor; `onPath` finds a program ("" when absent).
    static SettingsTarget settingsTarget(const QString& anchor,
                                         const std::function<QString(const QString&)>& onPath);

private:
    Permissions();
    void openPrivacy(const QString& anchor);
    static void openDesktopSettings(const QString& anchor);

    Probes m_probes;
    Check m_speechConfigured;
    Opener m_opener;
};
