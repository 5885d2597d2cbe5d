#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

struct CalendarInfo
{
    QString title;
    QString account; // the account that holds the calendar
};

struct CalendarEvent
{
    QString id;
    std::optional<QString> title; // absent when the event has none; may be empty
    QDateTime start;
    QDateTime end;
    QString calendar; // title of its calendar
};

struct NewCalendarEvent
{
    QString title;
    QDateTime start;
    QDateTime end;
    std::optional<QString> notes;
    QString calendar;
};

// The user's calendars: what the calendar capability needs of the desktop's calendar store.
// Writes throw std::runtime_error with the store's reason when the store refuses them.
class CalendarStore
{
public:
    virtual ~CalendarStore() = default;

    virtual bool canRead() = 0;
    virtual bool canWrite() = 0;
    virtual QList<CalendarInfo> calendars() = 0;
    virtual std::optional<CalendarInfo> defaultCalendar() = 0;
    // Every event (one per occurrence of a repeating one) that overlaps [from, to), in the
    // store's order.
    virtual QList<CalendarEvent> events(const QDateTime& from, const QDateTime& to) = 0;
    virtual std::optional<CalendarEvent> event(const QString& id) = 0;
    // Returns the saved event's id.
    virtual QString save(const NewCalendarEvent& event) = 0;
    virtual void remove(const QString& id) = 0;
};
