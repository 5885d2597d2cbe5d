#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <limits>
#include <memory>
#include <optional>

enum class Reversibility { ReadOnly, Recoverable, Irreversible };

QString reversibilityText(Reversibility r);

struct EffectEntry
{
    QString id;
    QDateTime ts;
    QString method;
    QString argsHash;
    Reversibility reversibility;
    QString session;
    bool settled = false;
};

// Remembers the side effects of capability calls so that an irreversible action is not repeated
// blindly: an identical irreversible call within 120 s is refused until the agent has looked at the
// screen. Every recorded effect is appended to "effects.jsonl" in the data folder. Main thread only.
class EffectLedger
{
public:
    static constexpr double kDupWindowSeconds = 120;
    static constexpr int kMaxRecent = 300;

    // Holds an irreversible call from its duplicate check until its outcome, so that an identical
    // call of another connection cannot pass meanwhile. Released on destruction.
    class Reservation
    {
    public:
        Reservation(Reservation&&) noexcept;
        Reservation& operator=(Reservation&&) = delete;
        ~Reservation();

    private:
        friend class EffectLedger;
        Reservation(EffectLedger* ledger, QString key);
        EffectLedger* m_ledger;
        QString m_key;
    };

    static EffectLedger& shared();
    EffectLedger();

    static Reversibility reversibility(const QString& method, const QJsonObject& params);
    static bool isObservation(const QString& method);
    // Over the parameters the method reads when it is one of the irreversible ones, else over all.
    static QString hash(const QString& method, const QJsonObject& params);

    // How many effects have been recorded so far; taken before an observation is made, so that
    // observe() settles only the effects that the observation could have seen.
    quint64 recordedCount() const { return m_recordedCount; }
    // Settles the first `seenCount` effects ever recorded (all of them by default).
    void observe(quint64 seenCount = std::numeric_limits<quint64>::max());
    bool isBlockedDuplicate(const QString& method, const QJsonObject& params) const;
    // Refused (nullopt) when the call is a blocked duplicate or an identical call is in flight.
    std::optional<Reservation> tryReserve(const QString& method, const QJsonObject& params);
    void record(const QString& method, const QJsonObject& params, Reversibility reversibility,
                const QString& session);
    QList<EffectEntry> recentEffects(int limit = 30) const;

    static QString filePath();

    // Tests: a clock in place of the wall clock; pass nothing to restore it. Forget every entry.
    void setClock(std::function<QDateTime()> clock);
    void resetForTesting();

private:
    QDateTime now() const;
    void append(const EffectEntry& entry);

    QList<EffectEntry> m_recent;
    QSet<QString> m_inFlight;
    quint64 m_recordedCount = 0;
    std::function<QDateTime()> m_clock;
};
