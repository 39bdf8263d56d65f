#pragma once

#include <QtGlobal>

#include <optional>

typedef struct _icaltimezone icaltimezone;

// The clock of one zone: a calendar's own VTIMEZONE or a zone libical knows by name, or
// without a zone the local time of this computer. Readings are "wall" seconds, the
// clock's reading counted as if it were UTC. A reading the clock skips (the hour lost
// when summer time begins) takes the offset in force before the change, and one it
// shows twice (the hour repeated when it ends) means the first of the two, as iCalendar
// has it; every time of an event, rule or not, goes through this one conversion.
class LocalClock final
{
public:
    explicit LocalClock(icaltimezone *zone);

    // A zone is asked about no instant after this year's end, nor before year 1: later
    // ones keep its last rules. libical would otherwise work out all of a zone's changes
    // again for every such instant.
    static constexpr int lastYear = 2100;

    // The instant a reading stands for. Readings of one hour without a change of offset
    // cost two conversions together, whatever their number.
    qint64 instant(qint64 wall);
    // The reading at an instant.
    qint64 wall(qint64 instant) const;
    // How far the clock reads ahead of UTC at an instant.
    qint64 offset(qint64 instant) const;

private:
    qint64 convert(qint64 wall) const;

    icaltimezone *m_zone;
    bool m_utc;
    std::optional<qint64> m_hour;
    qint64 m_offset = 0;
    bool m_steady = false;
};
