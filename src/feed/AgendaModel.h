#pragma once

#include "ScheduledTask.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QTimeZone>
#include <QtQml/qqmlregistration.h>

#include <functional>

class ScheduleStore;
class Telemetry;

// The agenda sheet's view of the process's schedule store and call counters. Each change of the
// store reaches the view as inserted, removed or changed rows; the counters are properties of
// their own, so that a recorded call never touches a task card. Changes go straight to the
// store, and a change that could not be written is told through `saveError`.
class AgendaModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(QString callsText READ callsText NOTIFY countersChanged)
    Q_PROPERTY(QString screenshotsText READ screenshotsText NOTIFY countersChanged)
    Q_PROPERTY(QString errorsText READ errorsText NOTIFY countersChanged)
    Q_PROPERTY(bool hasErrors READ hasErrors NOTIFY countersChanged)
    Q_PROPERTY(QString saveError READ saveError NOTIFY saveErrorChanged)

public:
    enum Role {
        TaskIdRole = Qt::UserRole + 1,
        TitleRole,
        PromptRole,
        SubtitleRole,
        IconRole,
        NextRunRole,
        EnabledRole,
        ScreenGatedRole,
        IsIntervalRole,
        LastResultRole,
    };
    Q_ENUM(Role)

    using Clock = std::function<QDateTime()>;

    // Over ScheduleStore::shared() and Telemetry::shared().
    explicit AgendaModel(QObject* parent = nullptr);
    AgendaModel(ScheduleStore& store, Telemetry& telemetry, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    QString callsText() const;
    QString screenshotsText() const;
    QString errorsText() const;
    bool hasErrors() const;
    QString saveError() const { return m_saveError; }

    Q_INVOKABLE void setEnabled(const QString& id, bool enabled);
    Q_INVOKABLE void setScreenGated(const QString& id, bool gated);
    Q_INVOKABLE void remove(const QString& id);

    // The moment and zone the next-run texts are seen from (the wall clock and the system's zone
    // unless replaced). Read whenever a row is drawn; nothing refreshes the texts by itself.
    void setClock(Clock clock, const QTimeZone& zone);

Q_SIGNALS:
    void countChanged();
    void countersChanged();
    void saveErrorChanged();

private:
    void sync();
    void noteWrite(bool written);
    QString nextRunText(const ScheduledTask& task) const;

    ScheduleStore& m_store;
    Telemetry& m_telemetry;
    QList<ScheduledTask> m_rows;
    // The next run each row was last drawn with: a change of the store redraws every card, and
    // a card whose next run moved meanwhile (a task past its time runs "now") is told so.
    QStringList m_nextRuns;
    Clock m_clock;
    QTimeZone m_zone;
    QString m_saveError;
};
