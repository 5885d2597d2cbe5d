#pragma once

#include <QObject>
#include <QSettings>
#include <QStringList>

// The two user switches, both off by default. Every write stores the value and announces it,
// also when it does not change. Main thread only.
class VuskSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool autoApproveAll READ autoApproveAll WRITE setAutoApproveAll NOTIFY autoApproveAllChanged)
    Q_PROPERTY(
        bool takeoverEnabled READ takeoverEnabled WRITE setTakeoverEnabled NOTIFY takeoverEnabledChanged)

public:
    static constexpr char kAutoApproveAllKey[] = "qx.autoApproveAll";
    static constexpr char kTakeoverEnabledKey[] = "qx.takeoverEnabled";

    static VuskSettings& shared();

    bool autoApproveAll() const { return m_autoApproveAll; }
    bool takeoverEnabled() const { return m_takeoverEnabled; }
    void setAutoApproveAll(bool value);
    void setTakeoverEnabled(bool value);
    // The file the switches are kept in; nothing but the app may write it.
    QString fileName() const { return m_store.fileName(); }
    // The files the store reads a switch from when the file above lacks it, besides the maker-wide
    // file beside it, as the store found them when it was made: nothing but the app may write them
    // either.
    QStringList fallbackFiles() const { return m_fallbacks; }
    // The same for a store kept in `settingsFile`, as it would find them if made now, in the order
    // it reads them: under each system configuration folder (those of XDG_CONFIG_DIRS, else
    // /etc/xdg) the app's file, then under each the maker-wide file. An empty entry of the variable
    // stands for the root, and a relative one starts from the current folder.
    static QStringList fallbacksFor(const QString& settingsFile);

Q_SIGNALS:
    void autoApproveAllChanged(bool value);
    void takeoverEnabledChanged(bool value);

private:
    VuskSettings();

    QSettings m_store;
    const QStringList m_fallbacks;
    bool m_autoApproveAll = false;
    bool m_takeoverEnabled = false;
};
