#pragma once

#include "ScheduledTask.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

// The agenda sheet's texts and symbol names, computed from a task and the moment of drawing.
// "now" and the time zone are always given, so that nothing here reads the clock.
namespace AgendaText {

// "uma vez", "todo dia HH:mm" (ends in a blank without a time), "a cada N min"; an interval under a
// minute in seconds ("a cada 30 s"), one of minutes and seconds in both ("a cada 1 min 30 s").
QString subtitle(const ScheduledTask& task);
// The symbol name of a task's kind.
QString icon(ScheduledTask::Kind kind);
// "dd/MM HH:mm" in `zone`.
QString shortDate(const QDateTime& date, const QTimeZone& zone);
// The next run seen from `now` as a short date, or empty when the task will not run again.
QString nextRun(const ScheduledTask& task, const QDateTime& now, const QTimeZone& zone);
// "Última: <result>", or empty when there is no result to show.
QString lastResult(const ScheduledTask& task);

// Footer counters: "1 ação", "2 ações".
QString calls(qint64 n);
QString screenshots(qint64 n);
QString errors(qint64 n);

// Shown in the sheet when a change could not be written to the schedules file.
QString notSaved();

// The activity row's second line: the decision, a middle dot and the application, or a dash
// when there is none.
QString activityDetail(const QString& decision, const QString& app, bool hasApp);

} // namespace AgendaText
