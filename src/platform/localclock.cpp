#include "localclock.h"

#include "platform/recurrence.h"

#include <libical/ical.h>

#include <algorithm>
#include <ctime>

namespace {

constexpr qint64 day = 86400;

qint64 hourOf(qint64 wall)
{
    const qint64 into = wall % 3600;
    return wall - (into < 0 ? into + 3600 : into);
}

} // namespace

LocalClock::LocalClock(icaltimezone *zone) : m_zone(zone), m_utc(zone == icaltimezone_get_utc_timezone()) {}

qint64 LocalClock::offset(qint64 instant) const
{
    if (m_utc) {
        return 0;
    }
    if (m_zone) {
        static const qint64 first = Recurrence::wall({1, 1, 1, 0, 0, 0});
        static const qint64 last = Recurrence::wall({lastYear, 12, 31, 23, 59, 59});
        icaltimetype time = Recurrence::time(std::clamp(instant, first, last));
        time.zone = icaltimezone_get_utc_timezone();
        int daylight = 0;
        return icaltimezone_get_utc_offset_of_utc_time(m_zone, &time, &daylight);
    }
    const time_t seconds = static_cast<time_t>(instant);
    struct tm local{};
    return ::localtime_r(&seconds, &local) ? local.tm_gmtoff : 0;
}

qint64 LocalClock::wall(qint64 instant) const
{
    return instant + offset(instant);
}

// The offsets a day before and a day after the reading are those on either side of any
// change near it; a reading is valid with an offset when the instant it gives reads
// back the same.
qint64 LocalClock::convert(qint64 wall) const
{
    const qint64 before = offset(wall - day);
    const qint64 after = offset(wall + day);
    const qint64 early = wall - before;
    const qint64 late = wall - after;
    const bool earlyValid = offset(early) == before;
    const bool lateValid = before != after && offset(late) == after;
    if (earlyValid && lateValid) {
        return std::min(early, late);
    }
    if (lateValid) {
        return late;
    }
    return early;
}

qint64 LocalClock::instant(qint64 wall)
{
    if (m_utc) {
        return wall;
    }
    const qint64 hour = hourOf(wall);
    if (hour != m_hour) {
        m_hour = hour;
        m_offset = convert(hour) - hour;
        m_steady = convert(hour + 3599) - (hour + 3599) == m_offset;
    }
    return m_steady ? wall + m_offset : convert(wall);
}
