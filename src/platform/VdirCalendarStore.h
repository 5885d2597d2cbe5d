#pragma once

#include "CalendarStore.h"

// vdir calendars: one folder per calendar under the root (~/.local/share/calendars by default),
// one iCalendar file per event, as khal and vdirsyncer keep them. A folder's "displayname" file
// names the account. Events are found by their UID among the calendars' own files; no path is
// ever made from an id that comes from outside.
class VdirCalendarStore : public CalendarStore
{
public:
    VdirCalendarStore();
    explicit VdirCalendarStore(QString root);

    bool canRead() override;
    bool canWrite() override;
    QList<CalendarInfo> calendars() override;
    std::optional<CalendarInfo> defaultCalendar() override;
    QList<CalendarEvent> events(const QDateTime& from, const QDateTime& to) override;
    std::optional<CalendarEvent> event(const QString& id) override;
    QString save(const NewCalendarEvent& event) override;
    void remove(const QString& id) override;

    QString root() const { return m_root; }

private:
    QString m_root;
};
