#pragma once

#include <QObject>
#include <QVariantMap>

// The real schedule store in the test's private data folder, driven from QML: tasks added as
// the schedule capability stores them, the file read back, its writes counted, and a write made
// to fail. Also records calls in the real telemetry and pins an agenda's clock.
class AgendaFixture : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int writes READ writes NOTIFY writesChanged)

public:
    AgendaFixture();

    int writes() const { return m_writes; }

    // Empties the store and the counters, lets the file be written again, zeroes `writes`.
    Q_INVOKABLE void reset();
    // A task in the stored form (id, title, kind, prompt, ...); createdAt and enabled may be left
    // out. False when the store would not take it.
    Q_INVOKABLE bool addTask(const QVariantMap& task);
    // The task as the file holds it now, or an empty map.
    Q_INVOKABLE QVariantMap storedTask(const QString& id) const;
    // From now on every write fails (a folder stands where the file goes).
    Q_INVOKABLE void breakFile();
    Q_INVOKABLE void recordCall(const QString& method, bool ok);
    // The agenda model's "now", an ISO date, in UTC.
    Q_INVOKABLE void pinClock(QObject* agendaModel, const QString& isoNow);

Q_SIGNALS:
    void writesChanged();

private:
    void noteChange();

    int m_writes = 0;
    quint64 m_lastInode = 0;
};
