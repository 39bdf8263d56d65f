/*
 * Builds the default read() on a source's own events(), and holds the shared cancellation check.
 */
#include "calendarsource.h"

#include "platform/calendarlog.h"

#include <cerrno>
#include <system_error>

void CalendarSource::checkStop(const std::stop_token &stop)
{
    if (stop.stop_requested()) {
        throw std::system_error(ECANCELED, std::generic_category());
    }
}

std::optional<CalendarSource::Reading> CalendarSource::read(const QDateTime &from, const QDateTime &to,
                                                          std::stop_token stop) const
{
    auto found = events(from, to, std::move(stop));
    if (!found) {
        return std::nullopt;
    }
    // A failure in events() leaves as an exception, so nothing is listed as unreadable here.
    return Reading{std::move(*found), {}};
}

// Debug and info messages stay off unless logging rules enable them.
Q_LOGGING_CATEGORY(calendarLog, "tovask.calendar", QtWarningMsg)
