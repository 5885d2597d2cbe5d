#pragma once

#include <QObject>
#include <QSettings>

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

Q_SIGNALS:
    void autoApproveAllChanged(bool value);
    void takeoverEnabledChanged(bool value);

private:
    VuskSettings();

    QSettings m_store;
    bool m_autoApproveAll = false;
    bool m_takeoverEnabled = false;
};
