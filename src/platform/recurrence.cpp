/*
 * Expands an iCalendar recurrence rule into occurrences, held as wall-clock seconds since 1970
 * with no time zone applied. parse and from build a Rule, the constructor completes it from the
 * start, settle turns COUNT into a last occurrence, and visit hands the occurrences in [from, to)
 * to a callback in ascending order. visit takes a fixed step where it can, else scans days or
 * smaller units. All of this draws on one work budget that is never refilled. COUNT limits visit
 * only after settle has run, and UNTIL is merely carried in the rule: visit does not apply it.
 */
#include "recurrence.h"

#include "platform/calendarsource.h"

#include <libical/ical.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <numeric>

namespace {

constexpr qint64 day = 86400;

// Rounds down where C++ division rounds toward zero, which matters before 1970: floorDiv(-1,
// 86400) is -1, so the last second of 1969 falls on day -1 and not on day 0.
qint64 floorDiv(qint64 a, qint64 b)
{
    const qint64 quotient = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? quotient - 1 : quotient;
}

// For a positive `b` the result lies in 0 to b - 1. The visitors use floorMod(-n, interval) as the
// distance from n up to the next multiple: floorMod(-5, 3) is 1, and 5 + 1 = 6.
qint64 floorMod(qint64 a, qint64 b)
{
    return a - floorDiv(a, b) * b;
}

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar (counted in
// 400-year eras that start on 1 March, so that the leap day ends each year).
qint64 daysFrom(qint64 year, int month, int dayOfMonth)
{
    // January and February count as the end of the previous year, which puts the leap day last.
    year -= month <= 2 ? 1 : 0;
    const qint64 era = floorDiv(year, 400);
    const qint64 yearOfEra = year - era * 400;
    const int fromMarch = month > 2 ? month - 3 : month + 9;
    // The fraction gives the days before a month counted from March: 1 (April) gives 155 / 5 = 31,
    // and 2 (May) gives 308 / 5 = 61.
    const qint64 dayOfYear = (153 * fromMarch + 2) / 5 + dayOfMonth - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // The last term moves day 0 to 1970-01-01. That date has era 4 and day 135080 of the era, and
    // 4 * 146097 + 135080 = 719468.
    return era * 146097 + dayOfEra - 719468;
}

struct Date
{
    qint64 year;
    int month;
    int day;
};

// The exact inverse of daysFrom, also for days before 1970.
Date dateFrom(qint64 days)
{
    days += 719468;
    const qint64 era = floorDiv(days, 146097);
    const qint64 dayOfEra = days - era * 146097;
    // The divisions take out the leap days so that 365 divides evenly into years 0 to 399. On the
    // last day of an era, 146096, this is (146096 - 100 + 4 - 1) / 365 = 399; without the last
    // term it would be 400.
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Undoes the month formula of daysFrom: day 30 gives 152 / 153 = 0 (March), day 31 gives 157 /
    // 153 = 1 (April).
    const qint64 fromMarch = (5 * dayOfYear + 2) / 153;
    const int dayOfMonth = static_cast<int>(dayOfYear - (153 * fromMarch + 2) / 5 + 1);
    const int month = static_cast<int>(fromMarch < 10 ? fromMarch + 3 : fromMarch - 9);
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, dayOfMonth};
}

bool leap(qint64 year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// `month` must be 1 to 12, as it indexes the table unchecked.
int monthLength(qint64 year, int month)
{
    static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leap(year) ? 29 : lengths[month - 1];
}

int yearLength(qint64 year)
{
    return leap(year) ? 366 : 365;
}

// 0 = Monday … 6 = Sunday; 1970-01-01 was a Thursday.
int weekday(qint64 days)
{
    return static_cast<int>(floorMod(days + 3, 7));
}

// The latest `weekStart` day at or before `days`. With weeks from Sunday (6), a Wednesday (2)
// gives floorMod(-4, 7) = 3 and goes back three days.
qint64 weekStartOf(qint64 days, int weekStart)
{
    return days - floorMod(weekday(days) - weekStart, 7);
}

// The first day of week 1: the first week, starting on `weekStart`, with at least four
// days in the year.
qint64 firstWeek(qint64 year, int weekStart)
{
    const qint64 first = daysFrom(year, 1, 1);
    const int into = static_cast<int>(floorMod(weekday(first) - weekStart, 7));
    // `into` is how many days of the week holding 1 January lie in the old year; up to 3 leaves at
    // least four in the new one. In 2021, 1 January is a Friday, so with Monday weeks `into` is 4
    // and week 1 starts on 4 January.
    return into <= 3 ? first - into : first + 7 - into;
}

bool contains(const std::vector<int> &values, int value)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

// `value` counted from the start (1, 2, …) or from the end (-1 = last) of `length` items.
bool matchesPosition(const std::vector<int> &values, int position, int length)
{
    // With 31 items, -1 stands for 31 + 1 - 1 = 31. A value beyond the length, such as -40, gives
    // a number below 1 and matches nothing.
    return std::any_of(values.begin(), values.end(),
                       [&](int value) { return value > 0 ? value == position : length + 1 + value == position; });
}

// Copies a libical list up to its end marker, dropping values out of range; zero counts only where
// `lowest` is 0. If nothing of a given part is left, `invalid` is set, because an empty list means
// the rule has no such part and would widen it: hours 5 and 30 become 5, but 30 alone refuses the
// rule. `invalid` is never cleared, so one flag serves a series of calls. The result is sorted
// without duplicates, which the constructor relies on for ordered times.
std::vector<int> listOf(const short *values, int lowest, int highest, bool &invalid)
{
    std::vector<int> list;
    bool any = false;
    for (int i = 0; values[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) {
        any = true;
        if (values[i] >= lowest && values[i] <= highest && values[i] != 0) {
            list.push_back(values[i]);
        } else if (values[i] == 0 && lowest == 0) {
            list.push_back(0);
        }
    }
    invalid = invalid || (any && list.empty());
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return list;
}

// Has static storage because the constructor's spans point at it.
constexpr int zero = 0;

} // namespace

// Treats every day as 86400 seconds. Nothing is checked, so the fields must form a real date and
// time.
qint64 Recurrence::wall(const Fields &f)
{
    return daysFrom(f.year, f.month, f.day) * day + f.hour * 3600 + f.minute * 60 + f.second;
}

// The inverse of wall. Rounding down keeps the time of day positive: -1 is day -1 with 86399
// seconds left, hence 1969-12-31 23:59:59.
Recurrence::Fields Recurrence::fields(qint64 wall)
{
    const qint64 days = floorDiv(wall, day);
    const Date date = dateFrom(days);
    const qint64 seconds = wall - days * day;
    return {static_cast<int>(date.year), date.month, date.day, static_cast<int>(seconds / 3600),
            static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60)};
}

// Only date and time are filled in; the zone stays as the null time has it, so attaching one is up
// to the caller.
icaltimetype Recurrence::time(qint64 wall)
{
    const Fields f = fields(wall);
    icaltimetype time = icaltime_null_time();
    time.year = f.year;
    time.month = f.month;
    time.day = f.day;
    time.hour = f.hour;
    time.minute = f.minute;
    time.second = f.second;
    return time;
}

// The table follows the order of Frequency. Months and years are nominal lengths of 30 and 365
// days; the constructor and cycleSeconds use the result only for weekly and shorter rules, where
// it is exact.
qint64 Recurrence::periodSeconds(const Rule &rule)
{
    static constexpr qint64 lengths[] = {1, 60, 3600, day, 7 * day, 30 * day, 365 * day};
    return lengths[static_cast<int>(rule.frequency)] * rule.interval;
}

// An upper bound on the occurrences of one period, its days at most times the times per day or
// unit: a weekly rule with two times gives 14.
qint64 Recurrence::density() const
{
    static constexpr qint64 days[] = {1, 1, 1, 1, 7, 31, 366};
    return days[static_cast<int>(m_rule.frequency)] * static_cast<qint64>(m_times.size());
}

// Text that libical cannot read comes back without a frequency, which from turns into nullopt.
std::optional<Recurrence::Rule> Recurrence::parse(const QByteArray &value)
{
    return from(icalrecurrencetype_from_string(value.constData()));
}

// Converts libical's struct into a Rule with weekdays from 0 = Monday. Gives nullopt for an
// unknown frequency or for a part with no usable value, instead of a rule that recurs too often.
std::optional<Recurrence::Rule> Recurrence::from(const icalrecurrencetype &parsed)
{
    Rule rule;
    switch (parsed.freq) {
    case ICAL_SECONDLY_RECURRENCE: rule.frequency = Frequency::Secondly; break;
    case ICAL_MINUTELY_RECURRENCE: rule.frequency = Frequency::Minutely; break;
    case ICAL_HOURLY_RECURRENCE: rule.frequency = Frequency::Hourly; break;
    case ICAL_DAILY_RECURRENCE: rule.frequency = Frequency::Daily; break;
    case ICAL_WEEKLY_RECURRENCE: rule.frequency = Frequency::Weekly; break;
    case ICAL_MONTHLY_RECURRENCE: rule.frequency = Frequency::Monthly; break;
    case ICAL_YEARLY_RECURRENCE: rule.frequency = Frequency::Yearly; break;
    default: return std::nullopt;
    }
    // The visitors add the interval and take remainders by it, so it must not be 0.
    rule.interval = std::max<int>(parsed.interval, 1);
    if (parsed.count > 0) {
        rule.count = parsed.count;
    }
    if (!icaltime_is_null_time(parsed.until)) {
        const icaltimetype &until = parsed.until;
        // The fields are taken as written and `kind` tells how to read the number: a date as its
        // midnight, a UTC time as a true instant, anything else as wall-clock time.
        const qint64 wallUntil = wall({until.year, until.month, until.day, until.is_date ? 0 : until.hour,
                                       until.is_date ? 0 : until.minute, until.is_date ? 0 : until.second});
        if (until.is_date) {
            rule.until = Until{Until::Kind::Date, wallUntil};
        } else if (icaltime_is_utc(until)) {
            rule.until = Until{Until::Kind::Instant, wallUntil};
        } else {
            rule.until = Until{Until::Kind::Wall, wallUntil};
        }
    }
    bool invalid = false;
    rule.seconds = listOf(parsed.by_second, 0, 59, invalid);
    rule.minutes = listOf(parsed.by_minute, 0, 59, invalid);
    rule.hours = listOf(parsed.by_hour, 0, 23, invalid);
    rule.monthDays = listOf(parsed.by_month_day, -31, 31, invalid);
    rule.yearDays = listOf(parsed.by_year_day, -366, 366, invalid);
    rule.weekNumbers = listOf(parsed.by_week_no, -53, 53, invalid);
    rule.months = listOf(parsed.by_month, 1, 12, invalid);
    rule.setPositions = listOf(parsed.by_set_pos, -366, 366, invalid);
    for (int i = 0; parsed.by_day[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) {
        const int dayOfWeek = icalrecurrencetype_day_day_of_week(parsed.by_day[i]); // 1 = Sunday
        if (dayOfWeek < 1 || dayOfWeek > 7) {
            invalid = true;
            continue;
        }
        // An ordinal counts weeks of a month (at most five) or of a year (at most 53).
        const int ordinal = icalrecurrencetype_day_position(parsed.by_day[i]);
        if (std::abs(ordinal) > (rule.frequency == Frequency::Monthly ? 5 : 53)) {
            invalid = true;
            continue;
        }
        // Turns 1 = Sunday into 6 and 2 = Monday into 0, matching weekday. An ordinal of 0 means
        // every such day.
        rule.weekdays.emplace_back((dayOfWeek + 5) % 7, ordinal);
    }
    // Any other value leaves the rule's default week start in place.
    if (parsed.week_start >= ICAL_SUNDAY_WEEKDAY && parsed.week_start <= ICAL_SATURDAY_WEEKDAY) {
        rule.weekStart = (static_cast<int>(parsed.week_start) + 5) % 7;
    }
    if (invalid) {
        return std::nullopt;
    }
    return rule;
}

// Prepares what visit needs: a fixed step if there is one, the day filters completed from the
// start, and the ascending time offsets within a day or unit.
Recurrence::Recurrence(Rule rule, qint64 start, bool wholeDays, std::stop_token stop, qint64 budget)
    : m_rule(std::move(rule)), m_start(start), m_stop(std::move(stop)), m_budget(budget)
{
    const Fields first = fields(start);
    const Frequency frequency = m_rule.frequency;
    // A rule of weeks or shorter that names no parts repeats at one fixed step.
    const bool plain = m_rule.seconds.empty() && m_rule.minutes.empty() && m_rule.hours.empty() &&
                       m_rule.monthDays.empty() && m_rule.yearDays.empty() && m_rule.weekNumbers.empty() &&
                       m_rule.months.empty() && m_rule.setPositions.empty() && m_rule.weekdays.empty();
    // `plain` was taken before the lists are filled in below, so a bare weekly rule keeps its
    // step; every second week is 2 * 604800 = 1209600 seconds. Months and years vary in length and
    // never get one.
    if (plain && frequency <= Frequency::Weekly && (!wholeDays || frequency >= Frequency::Daily)) {
        m_step = periodSeconds(m_rule);
    }
    // Parts the rule leaves out come from its first occurrence, as far as they are
    // coarser than the frequency: a weekly rule recurs on the start's weekday, a monthly
    // one on its day of the month, a yearly one on its date.
    if (m_rule.monthDays.empty() && m_rule.yearDays.empty() && m_rule.weekNumbers.empty() && m_rule.weekdays.empty()) {
        if (frequency == Frequency::Yearly) {
            // A month the rule names is kept: BYMONTH=3 with a start on 10 June recurs on 10
            // March.
            if (m_rule.months.empty()) {
                m_rule.months = {first.month};
            }
            m_rule.monthDays = {first.day};
        } else if (frequency == Frequency::Monthly) {
            // The day is not moved to fit: a start on the 31st skips the months that have only 30
            // days or fewer.
            m_rule.monthDays = {first.day};
        } else if (frequency == Frequency::Weekly) {
            m_rule.weekdays = {{weekday(floorDiv(start, day)), 0}};
        }
    }
    // Whole days have a single offset, midnight, and ignore any hours, minutes and seconds. A
    // frequency below a day makes no sense for them, so visit and settle then return false.
    if (wholeDays) {
        m_unusable = frequency < Frequency::Daily;
        m_times = {0};
        return;
    }
    // The parts finer than the frequency, each list or else the start's own value.
    const auto values = [](const std::vector<int> &list, const int &fallback) {
        // The span points at the list or at `fallback` itself, so both must outlive it. `first`
        // and `zero` do; a temporary would not.
        return list.empty() ? std::span<const int>(&fallback, 1) : std::span<const int>(list);
    };
    // Parts the base already holds become 0. An hourly rule has whole hours as bases, so its
    // offsets carry only minutes and seconds.
    const std::span<const int> hours = frequency >= Frequency::Daily ? values(m_rule.hours, first.hour)
                                                                     : std::span<const int>(&zero, 1);
    const std::span<const int> minutes = frequency >= Frequency::Hourly ? values(m_rule.minutes, first.minute)
                                                                        : std::span<const int>(&zero, 1);
    const std::span<const int> seconds = frequency >= Frequency::Minutely ? values(m_rule.seconds, first.second)
                                                                          : std::span<const int>(&zero, 1);
    m_times.reserve(hours.size() * minutes.size() * seconds.size());
    // Sorted lists and this nesting give ascending offsets, which emitPeriod needs for its binary
    // search and for back(). Hours 9 and 17 with minutes 0 and 30 give 32400, 34200, 61200 and
    // 63000.
    for (const int hour : hours) {
        for (const int minute : minutes) {
            for (const int second : seconds) {
                m_times.push_back(hour * 3600 + minute * 60 + second);
            }
        }
    }
}

// Charges work and returns false once the budget is exceeded. m_work only grows, so every visit
// and settle on this object shares the one budget.
bool Recurrence::spend(qint64 units)
{
    const qint64 before = m_work;
    m_work += units;
    // Compares quotients because `units` can jump over a multiple of 1024: going from 1020 to 1027
    // still consults the stop token.
    if (before / 1024 != m_work / 1024) {
        CalendarSource::checkStop(m_stop);
    }
    return m_work <= m_budget;
}

// The day must pass every part the rule has; an empty list filters nothing.
bool Recurrence::dayMatches(qint64 days) const
{
    const Date date = dateFrom(days);
    if (!m_rule.months.empty() && !contains(m_rule.months, date.month)) {
        return false;
    }
    if (!m_rule.monthDays.empty() && !matchesPosition(m_rule.monthDays, date.day, monthLength(date.year, date.month))) {
        return false;
    }
    const qint64 newYear = daysFrom(date.year, 1, 1);
    if (!m_rule.yearDays.empty() &&
        !matchesPosition(m_rule.yearDays, static_cast<int>(days - newYear + 1), yearLength(date.year))) {
        return false;
    }
    if (!m_rule.weekNumbers.empty()) {
        // A day belongs to the week-numbering year whose week 1 it follows.
        qint64 year = date.year;
        if (days >= firstWeek(year + 1, m_rule.weekStart)) {
            ++year;
        } else if (days < firstWeek(year, m_rule.weekStart)) {
            --year;
        }
        const qint64 week1 = firstWeek(year, m_rule.weekStart);
        // With Monday weeks, 1 January 2021 belongs to 2020, whose week 1 starts on 30 December
        // 2019. That year has 371 / 7 = 53 weeks and the day is 368 / 7 + 1 = 53, so both 53 and
        // -1 match.
        const int weeks = static_cast<int>((firstWeek(year + 1, m_rule.weekStart) - week1) / 7);
        if (!matchesPosition(m_rule.weekNumbers, static_cast<int>((days - week1) / 7 + 1), weeks)) {
            return false;
        }
    }
    if (!m_rule.weekdays.empty()) {
        // An ordinal ("2TU", "-1FR") counts within the month, or the year for a yearly
        // rule without months; other frequencies ignore it.
        const bool inMonth = m_rule.frequency == Frequency::Monthly ||
                             (m_rule.frequency == Frequency::Yearly && !m_rule.months.empty());
        const bool counted = inMonth || m_rule.frequency == Frequency::Yearly;
        const qint64 first = inMonth ? daysFrom(date.year, date.month, 1) : newYear;
        const qint64 last = first + (inMonth ? monthLength(date.year, date.month) : yearLength(date.year)) - 1;
        const int today = weekday(days);
        const bool any = std::any_of(m_rule.weekdays.begin(), m_rule.weekdays.end(), [&](const auto &entry) {
            const auto [which, ordinal] = entry;
            if (which != today) {
                return false;
            }
            if (ordinal == 0 || !counted) {
                return true;
            }
            // Counts blocks of seven days from either end: in a month, days 8 to 14 give 2, so 2TU
            // is the Tuesday among them, and the last seven days give 1, which matches -1.
            return ordinal > 0 ? (days - first) / 7 + 1 == ordinal : (last - days) / 7 + 1 == -ordinal;
        });
        if (!any) {
            return false;
        }
    }
    return true;
}

// One period's occurrences: every base (a day, or an hour, minute or second) with every
// time offset, in order; BYSETPOS picks among them by position.
bool Recurrence::emitPeriod(std::span<const qint64> bases, qint64 from, qint64 to,
                            const std::function<bool(qint64)> &each, bool &more)
{
    if (bases.empty()) {
        return true;
    }
    // Two results are kept apart: a false return means the budget ran out, while `more` = false
    // means a normal end. Walls arrive in ascending order, so the first at or past `to` or m_last
    // ends the visit; those before `from` or the start are only skipped.
    const auto offer = [&](qint64 wall) {
        if (!spend(1)) {
            return false;
        }
        if (wall >= to || (m_last && wall > *m_last)) {
            more = false;
        } else if (wall >= from && wall >= m_start && !each(wall)) {
            more = false;
        }
        return true;
    };
    const qint64 size = static_cast<qint64>(m_times.size());
    // Positions count over the whole period, including occurrences before `from` or the start, so
    // nothing may be skipped before choosing.
    if (!m_rule.setPositions.empty()) {
        const qint64 total = static_cast<qint64>(bases.size()) * size;
        std::vector<qint64> chosen;
        for (const int position : m_rule.setPositions) {
            // With five bases and two offsets `total` is 10: position -1 gives index 9, the second
            // time of the fifth base. Positions outside the period are dropped.
            const qint64 index = position > 0 ? position - 1 : total + position;
            if (index >= 0 && index < total) {
                chosen.push_back(bases[index / size] + m_times[index % size]);
            }
        }
        // Negative positions come first in the list and may name the same item as a positive one,
        // so order and uniqueness are restored here.
        std::sort(chosen.begin(), chosen.end());
        chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
        for (auto wall = chosen.begin(); wall != chosen.end() && more; ++wall) {
            if (!offer(*wall)) {
                return false;
            }
        }
        return true;
    }
    for (const qint64 base : bases) {
        if (base + m_times.back() < from) {
            continue;
        }
        // The first base may begin before `from`; its offsets are then entered at the first one
        // not before `from`.
        auto time = base >= from ? m_times.begin() : std::lower_bound(m_times.begin(), m_times.end(), from - base);
        for (; time != m_times.end() && more; ++time) {
            if (!offer(base + *time)) {
                return false;
            }
        }
        if (!more) {
            break;
        }
    }
    return true;
}

// Serves daily to yearly rules: finds the first period at or after `from` that the interval lands
// on, collects its matching days and passes them to emitPeriod.
bool Recurrence::visitDays(qint64 from, qint64 to, const std::function<bool(qint64)> &each)
{
    const qint64 startDay = floorDiv(m_start, day);
    const qint64 firstDay = std::max(floorDiv(from, day), startDay);
    // `to` is exclusive, so a range ending at midnight does not touch the next day.
    const qint64 lastDay = floorDiv(to - 1, day);
    const qint64 interval = m_rule.interval;
    bool more = true;
    // A member that is refilled for each period. `each` must not call visit on the same object,
    // which would clear the list while emitPeriod walks it.
    std::vector<qint64> &bases = m_bases;
    const auto period = [&](qint64 firstOfPeriod, qint64 length) {
        bases.clear();
        if (!spend(length)) {
            return false;
        }
        for (qint64 d = firstOfPeriod; d < firstOfPeriod + length; ++d) {
            if (dayMatches(d)) {
                bases.push_back(d * day);
            }
        }
        return emitPeriod(bases, from, to, each, more);
    };
    switch (m_rule.frequency) {
    case Frequency::Daily:
        // Rounds up to the next day in step with the start: start day 10, first day 15 and
        // interval 3 give 15 + floorMod(-5, 3) = 16.
        for (qint64 d = firstDay + floorMod(startDay - firstDay, interval); d <= lastDay && more; d += interval) {
            if (!period(d, 1)) {
                return false;
            }
        }
        break;
    case Frequency::Weekly: {
        // The interval counts calendar weeks, not seven-day spans from the start. The first week
        // may begin before the start; emitPeriod drops those days.
        const qint64 origin = weekStartOf(startDay, m_rule.weekStart);
        const qint64 weeks = (weekStartOf(firstDay, m_rule.weekStart) - origin) / 7;
        for (qint64 week = origin + 7 * (weeks + floorMod(-weeks, interval)); week <= lastDay && more;
             week += 7 * interval) {
            if (!period(week, 7)) {
                return false;
            }
        }
        break;
    }
    case Frequency::Monthly: {
        const Date origin = dateFrom(startDay);
        const Date first = dateFrom(firstDay);
        const qint64 months = (first.year - origin.year) * 12 + first.month - origin.month;
        // Months are numbered as year * 12 + month - 1. From November 2023 with interval 3, a
        // first day in January 2024 has `months` = 2, and floorMod(-2, 3) = 1 moves on to February
        // 2024.
        for (qint64 index = origin.year * 12 + origin.month - 1 + months + floorMod(-months, interval); more;
             index += interval) {
            const qint64 year = floorDiv(index, 12);
            const int month = static_cast<int>(floorMod(index, 12)) + 1;
            const qint64 firstOfMonth = daysFrom(year, month, 1);
            if (firstOfMonth > lastDay) {
                break;
            }
            if (!period(firstOfMonth, monthLength(year, month))) {
                return false;
            }
        }
        break;
    }
    case Frequency::Yearly: {
        const qint64 origin = dateFrom(startDay).year;
        const qint64 years = dateFrom(firstDay).year - origin;
        // A year without a matching day emits nothing and the loop goes on: a yearly rule from 29
        // February 2024 next recurs in 2028.
        for (qint64 year = origin + years + floorMod(-years, interval); more; year += interval) {
            const qint64 newYear = daysFrom(year, 1, 1);
            if (newYear > lastDay) {
                break;
            }
            if (!period(newYear, yearLength(year))) {
                return false;
            }
        }
        break;
    }
    default:
        break;
    }
    return true;
}

// Hourly, minutely and secondly rules: the days that pass the day filters, then the
// hours, minutes and seconds, jumping straight to those the interval lands on.
bool Recurrence::visitUnits(qint64 from, qint64 to, const std::function<bool(qint64)> &each)
{
    const Frequency frequency = m_rule.frequency;
    const qint64 unit = frequency == Frequency::Hourly ? 3600 : frequency == Frequency::Minutely ? 60 : 1;
    const qint64 startUnit = floorDiv(m_start, unit);
    const qint64 interval = m_rule.interval;
    const qint64 lastDay = floorDiv(to - 1, day);
    bool more = true;
    // The first unit at or after `base` that the interval lands on.
    const auto aligned = [&](qint64 base) { return floorMod(startUnit - floorDiv(base, unit), interval); };
    const auto emitUnit = [&](qint64 wall) {
        const qint64 one[] = {wall};
        // `aligned` also lands on units before the start, so these are dropped here. Units are
        // compared, not walls, since the start's own unit may begin before the start and still
        // hold occurrences.
        return floorDiv(wall, unit) >= startUnit ? emitPeriod(one, from, to, each, more) : true;
    };
    for (qint64 d = std::max(floorDiv(from, day), floorDiv(m_start, day)); d <= lastDay && more; ++d) {
        if (!spend(1)) {
            return false;
        }
        if (!dayMatches(d)) {
            continue;
        }
        for (int hour = 0; hour < 24 && more; ++hour) {
            const qint64 hourStart = d * day + hour * 3600;
            // Every hour, minute and second looked at counts as work, matching or not.
            if (!spend(1)) {
                return false;
            }
            if (hourStart + 3600 <= from || (!m_rule.hours.empty() && !contains(m_rule.hours, hour))) {
                continue;
            }
            if (hourStart >= to) {
                more = false;
                break;
            }
            if (frequency == Frequency::Hourly) {
                // `aligned` gives the distance to the next landing: every 5 hours from hour 2,
                // hour 4 gives floorMod(-2, 5) = 3 and is passed over, and hour 7 gives 0.
                if (aligned(hourStart) == 0 && !emitUnit(hourStart)) {
                    return false;
                }
                continue;
            }
            if (frequency == Frequency::Minutely) {
                // The distance may be 60 or more, and the hour then has no landing. Every 90
                // minutes from 00:00, hour 1 gives 30 (01:30), hour 2 gives 60 (none) and hour 3
                // gives 0.
                for (qint64 minute = aligned(hourStart); minute < 60 && more; minute += interval) {
                    if (!spend(1)) {
                        return false;
                    }
                    if (m_rule.minutes.empty() || contains(m_rule.minutes, static_cast<int>(minute))) {
                        if (!emitUnit(hourStart + minute * 60)) {
                            return false;
                        }
                    }
                }
                continue;
            }
            for (int minute = 0; minute < 60 && more; ++minute) {
                const qint64 minuteStart = hourStart + minute * 60;
                if (!spend(1)) {
                    return false;
                }
                if (minuteStart + 60 <= from || (!m_rule.minutes.empty() && !contains(m_rule.minutes, minute))) {
                    continue;
                }
                // Aligned anew in each minute, so the interval runs on across minutes: every 45
                // seconds from 00:00:00 gives 0 and 45, then 30 in the next minute.
                for (qint64 second = aligned(minuteStart); second < 60 && more; second += interval) {
                    if (!spend(1)) {
                        return false;
                    }
                    if (m_rule.seconds.empty() || contains(m_rule.seconds, static_cast<int>(second))) {
                        if (!emitUnit(minuteStart + second)) {
                            return false;
                        }
                    }
                }
            }
        }
    }
    return true;
}

// Returns true when the range is finished or `each` stopped it by returning false, and also for an
// empty range. Returns false for an unusable rule or a spent budget; `each` may have received some
// occurrences by then, so the caller must treat them as incomplete.
bool Recurrence::visit(qint64 from, qint64 to, const std::function<bool(qint64)> &each)
{
    if (m_unusable || from >= to) {
        return !m_unusable;
    }
    if (m_work > m_budget) {
        return false;
    }
    if (m_step > 0) {
        return visitSteps(from, to, each);
    }
    return m_rule.frequency < Frequency::Daily ? visitUnits(from, to, each) : visitDays(from, to, each);
}

// A fixed step: straight to the first occurrence at or after `from`.
bool Recurrence::visitSteps(qint64 from, qint64 to, const std::function<bool(qint64)> &each)
{
    // Rounds up: with `from` 10 seconds after the start and a step of 4, (10 + 3) / 4 = 3 steps
    // lead to second 12.
    const qint64 skipped = from > m_start ? (from - m_start + m_step - 1) / m_step : 0;
    for (qint64 wall = m_start + skipped * m_step; wall < to && (!m_last || wall <= *m_last); wall += m_step) {
        if (!spend(1)) {
            return false;
        }
        if (!each(wall)) {
            break;
        }
    }
    return true;
}

// Finds the last occurrence that COUNT allows and stores it in m_last, where the visitors stop.
// True with m_last unset means no limit was found, for instance because the last one lies at or
// beyond `horizon`; visit past the horizon is then not limited by COUNT. False means the rule
// cannot be used.
bool Recurrence::settle(qint64 horizon)
{
    if (!m_rule.count || m_unusable) {
        return !m_unusable;
    }
    if (m_step > 0) {
        // The last of a fixed step's COUNT occurrences, unless that is beyond any calendar.
        if (*m_rule.count - 1 <= (std::numeric_limits<qint64>::max() / 2 - m_start) / m_step) {
            m_last = m_start + (*m_rule.count - 1) * m_step;
        }
        return true;
    }
    if (const qint64 cycle = cycleSeconds(); cycle > 0) {
        // The same occurrences every cycle: count one, skip the whole cycles before the
        // last occurrence, and find it in its cycle.
        qint64 perCycle = 0;
        if (visit(m_start, m_start + cycle, [&](qint64) { return ++perCycle, true; })) {
            if (perCycle == 0) {
                return true;
            }
            // Subtracting one first keeps `left` between 1 and perCycle. With three occurrences a
            // week, a COUNT of 9 skips 8 / 3 = 2 weeks and takes the third of the next, while 10
            // skips 3 and takes the first.
            const qint64 whole = (*m_rule.count - 1) / perCycle;
            // The first test keeps the product below from overflowing.
            if (whole > (std::numeric_limits<qint64>::max() / 4 - m_start) / cycle || m_start + whole * cycle >= horizon) {
                return true;
            }
            const qint64 base = m_start + whole * cycle;
            qint64 left = *m_rule.count - whole * perCycle;
            if (visit(base, base + cycle, [&](qint64 wall) {
                    if (--left > 0) {
                        return true;
                    }
                    m_last = wall;
                    return false;
                })) {
                return true;
            }
        }
        // Reached when a visit above ran out of budget. The visit below then returns false at
        // once, and the rule becomes unusable.
        m_last.reset();
    }
    qint64 seen = 0;
    const bool complete = visit(m_start, horizon, [&](qint64 wall) {
        if (++seen < *m_rule.count) {
            return true;
        }
        m_last = wall;
        return false;
    });
    // Without its last occurrence, a COUNT rule would go on too long, so it is refused instead.
    if (!complete && !m_last) {
        m_unusable = true;
    }
    return !m_unusable;
}

// A rule whose days depend at most on the weekday repeats the same occurrences after
// every whole number of its periods that is also a whole number of the coarsest unit it
// filters by (weeks for weekdays, days for hours, hours for minutes, minutes for
// seconds); 0 for other rules, and for cycles too long to count within the budget.
qint64 Recurrence::cycleSeconds() const
{
    if (m_rule.frequency > Frequency::Weekly || !m_rule.months.empty() || !m_rule.monthDays.empty() ||
        !m_rule.yearDays.empty() || !m_rule.weekNumbers.empty()) {
        return 0;
    }
    const Frequency frequency = m_rule.frequency;
    qint64 unit = 1;
    // Tested from the coarsest filter down, since a multiple of a week is also one of a day, an
    // hour and a minute.
    if (!m_rule.weekdays.empty()) {
        unit = 7 * day;
    } else if (!m_rule.hours.empty() || frequency >= Frequency::Daily) {
        unit = day;
    } else if (!m_rule.minutes.empty() || frequency >= Frequency::Hourly) {
        unit = 3600;
    } else if (!m_rule.seconds.empty() || frequency >= Frequency::Minutely) {
        unit = 60;
    }
    const qint64 period = periodSeconds(m_rule);
    // Every 5 hours with named hours: the least common multiple of 18000 and 86400 is 432000, so
    // the pattern repeats after 5 days or 24 periods.
    const qint64 cycle = std::lcm(period, unit);
    return cycle / period <= m_budget ? cycle : 0;
}
