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

Q_LOGGING_CATEGORY(calendarLog, "tovask.calendar", QtWarningMsg)
