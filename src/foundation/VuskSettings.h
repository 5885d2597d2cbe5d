#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QSettings>
#include <QStringList>
#include <QTimer>

#include <array>
#include <functional>
#include <optional>

// The two user switches, both off by default. Every write stores the value and announces it,
// also when it does not change. Main thread only.
//
// The settings file is plain text that any program may write, so a switch takes effect only with
// a value the app stored itself: with each value it stores, the app keeps the pair it holds in the
// secret store (KeychainStore, account "settings_switches"), with the seal the files carry. At
// start a switch reads on only when the files and that record both say on under the same seal;
// while the app runs the values it holds stay the truth and the files are watched. A switch that
// another program turned on stays off: the app writes its own values back and tells the user once
// for each burst of such writes. One that another program turned off is honoured. When the record
// cannot take the values held, the files take a new seal, so that nothing the record still says
// counts at the next start, and an "off" it did not take is told (see keepRecord).
class VuskSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool autoApproveAll READ autoApproveAll WRITE setAutoApproveAll NOTIFY autoApproveAllChanged)
    Q_PROPERTY(
        bool takeoverEnabled READ takeoverEnabled WRITE setTakeoverEnabled NOTIFY takeoverEnabledChanged)

public:
    static constexpr char kAutoApproveAllKey[] = "qx.autoApproveAll";
    static constexpr char kTakeoverEnabledKey[] = "qx.takeoverEnabled";
    static constexpr char kSealKey[] = "qx.switchesSeal";
    // Another program's "on" that comes less than this after the one before is part of the same
    // burst, which the user is told of once.
    static constexpr qint64 kQuietMs = 5000;
    // Milliseconds on a clock that never goes back.
    using Clock = std::function<qint64()>;

    static VuskSettings& shared();

    bool autoApproveAll() const { return m_on[0]; }
    bool takeoverEnabled() const { return m_on[1]; }
    void setAutoApproveAll(bool value) { store(0, value); }
    void setTakeoverEnabled(bool value) { store(1, value); }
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
    // The clock that tells bursts apart; an empty one puts the steady clock back.
    void setClock(Clock clock) { m_clock = std::move(clock); }

Q_SIGNALS:
    void autoApproveAllChanged(bool value);
    void takeoverEnabledChanged(bool value);
    // Another program changed the switches in the files while the app ran, and the app has dealt
    // with it: `refused` holds the keys it turned on (still off, the file holds the app's values
    // again, the user was told), `honoured` those it turned off.
    void outsideChange(const QStringList& refused, const QStringList& honoured);

private:
    using Values = std::array<bool, 2>;
    // What the secret store holds: no record, one (whose unreadable parts say off and seal
    // nothing), or no answer.
    struct Record
    {
        enum class Status { Absent, Present, Unreadable } status = Status::Absent;
        Values values{false, false};
        QString seal;
    };
    // What the user is told of switches held off: another program turned them on; the app cannot
    // confirm that it turned them on, with a record that does not vouch for them or with no secret
    // store; or the record could not take their "off".
    enum class Why { Outside, Unconfirmed, NoStore, NotRecorded };

    VuskSettings();
    void start();
    void store(int which, bool value);
    void announce(int which);
    // The values the files hold, and in `seal` the seal they carry.
    Values fileValues(QString* seal = nullptr);
    void writeBack();
    void writeSeal();
    void keepSeal();
    Record readRecord();
    void adopt(const Record& record);
    void keepRecord(const QStringList& turnedOff = {});
    void syncRecord();
    void doneStoring();
    void refuse(const QStringList& refused);
    void tell(const QStringList& keys, Why why);
    void watch();
    void filesChanged();

    QSettings m_store;
    const QStringList m_fallbacks;
    // Every file the store reads: its own, the maker-wide one beside it, then the fallbacks.
    const QStringList m_read;
    Values m_on{false, false};
    // The seal of the files the app writes: a fresh one each run until a record is found that
    // carries the files' own. And the seal the files carry, as the app last read or wrote them.
    QString m_seal;
    QString m_fileSeal;
    // What the secret store holds under that seal (nothing counts under another); absent when it
    // is not known.
    std::optional<Values> m_record;
    // Set once the secret store failed: for the rest of the run the switches are kept without it.
    bool m_noStore = false;
    bool m_started = false;
    // Writes in progress: the secret store answers through the event loop, and a look at the files
    // meanwhile would find them behind the values held.
    int m_storing = 0;
    bool m_lookAgain = false;
    // A call to the secret store is under way; and the switches turned off meanwhile that the
    // record may still hold on.
    bool m_asking = false;
    QStringList m_pendingOff;
    QFileSystemWatcher m_watcher;
    QTimer m_look;
    Clock m_clock;
    // When another program's "on" was last refused, and which switches its burst has told of.
    std::optional<qint64> m_lastRefusal;
    Values m_told{false, false};
};
