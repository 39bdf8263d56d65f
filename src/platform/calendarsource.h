#pragma once

#include "platform/calendarevent.h"

#include <QDateTime>
#include <QStringList>

#include <cstddef>
#include <optional>
#include <stop_token>
#include <vector>

// Where the user's calendar events come from. Reads block, so callers run them off
// the main thread.
class CalendarSource
{
public:
    virtual ~CalendarSource() = default;

    // A source reports at most this many occurrences of one event: those under way at the
    // window's start, the latest first, then those to come, the soonest first. No more
    // are ever suggested.
    static constexpr std::size_t mostPerEvent = 12;

    // The occurrences that overlap [from, to), at most mostPerEvent of each event. No list when the user has no calendar at
    // all. Throws when a calendar exists but cannot be read, and throws the cancellation
    // error as soon as `stop` is requested.
    virtual std::optional<std::vector<CalendarEvent>> events(const QDateTime &from, const QDateTime &to,
                                                             std::stop_token stop) const = 0;

    // What one read found: the occurrences, and the calendars that could not be read
    // while others could, each as the sentence that says which and why.
    struct Reading
    {
        std::vector<CalendarEvent> events;
        QStringList unreadable;
    };
    // The same as events(), with the calendars left out. A source of many calendars
    // throws only when none of them could be read.
    virtual std::optional<Reading> read(const QDateTime &from, const QDateTime &to, std::stop_token stop) const;

    // Throws the cancellation error (std::system_error with ECANCELED) when stop was requested.
    static void checkStop(const std::stop_token &stop);
};
