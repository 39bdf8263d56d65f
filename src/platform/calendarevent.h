#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// One occurrence of a calendar event as the calendar files describe it; recurring
// events appear once per occurrence. Deciding what to offer the user is not done here.
struct CalendarEvent
{
    std::optional<QString> title;
    QDateTime start;
    // Absent when the event names neither an end nor a duration.
    std::optional<QDateTime> end;
    // The event is given in whole days (DATE values).
    bool allDay = false;
    bool cancelled = false;

    bool operator==(const CalendarEvent &) const = default;
};
