#include "calendarzones.h"

#include "platform/calendarlog.h"
#include "platform/localclock.h"
#include "platform/recurrence.h"

#include <libical/ical.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

namespace CalendarZones {

namespace {

// The years libical may expand a rule over: from its first onset to the last year the
// clock asks about, and a little beyond.
constexpr long lastExpandedYear = LocalClock::lastYear + 10;

// A yearly rule's onsets per year, at most; none when the rule is not one a zone can
// use. Weekday ordinals count within the month when the rule names months, else within
// the year, and one that no month or year has is refused.
std::optional<long> perYear(const Recurrence::Rule &rule)
{
    const bool yearly = rule.frequency == Recurrence::Frequency::Yearly && rule.seconds.empty() &&
                        rule.minutes.empty() && rule.hours.empty() && rule.yearDays.empty() &&
                        rule.weekNumbers.empty() && rule.setPositions.empty() &&
                        std::all_of(rule.monthDays.begin(), rule.monthDays.end(),
                                    [](int day) { return day >= -28 && day <= 28; });
    const int mostOrdinal = rule.months.empty() ? 53 : 5;
    const bool ordinals = std::all_of(rule.weekdays.begin(), rule.weekdays.end(),
                                      [&](const auto &entry) { return std::abs(entry.second) <= mostOrdinal; });
    if (!yearly || !ordinals) {
        return std::nullopt;
    }
    long days = 1;
    if (!rule.weekdays.empty()) {
        days = 0;
        for (const auto &[weekday, ordinal] : rule.weekdays) {
            days += ordinal == 0 ? (rule.months.empty() ? 53 : 5) : 1;
        }
    } else if (!rule.monthDays.empty()) {
        days = static_cast<long>(rule.monthDays.size());
    }
    return std::max<long>(static_cast<long>(rule.months.size()), 1) * days;
}

// The first year whose changes matter: calendars from Windows start their zones' rules
// in 1601, and libical would work out every change since then. A yearly rule is started
// at its first onset in this year instead.
constexpr int firstNeededYear = 1970;

void startLater(icalcomponent *part)
{
    icalproperty *start = icalcomponent_get_first_property(part, ICAL_DTSTART_PROPERTY);
    icalproperty *rule = icalcomponent_get_first_property(part, ICAL_RRULE_PROPERTY);
    if (!start || !rule || icalcomponent_get_next_property(part, ICAL_RRULE_PROPERTY) ||
        icalcomponent_get_first_property(part, ICAL_RDATE_PROPERTY)) {
        return;
    }
    const icaltimetype first = icalproperty_get_dtstart(start);
    const auto parsed = Recurrence::from(icalproperty_get_rrule(rule));
    if (first.is_date || first.year >= firstNeededYear || !parsed || parsed->count || !perYear(*parsed)) {
        return;
    }
    const qint64 from = Recurrence::wall({firstNeededYear, 1, 1, 0, 0, 0});
    const qint64 wall = Recurrence::wall({first.year, first.month, first.day, first.hour, first.minute, first.second});
    Recurrence recurrence(*parsed, wall, false, {});
    std::optional<qint64> onset;
    recurrence.visit(from, from + 5 * 366 * 86400, [&](qint64 found) {
        onset = found;
        return false;
    });
    if (!onset || (parsed->until && parsed->until->value < *onset)) {
        return;
    }
    icalproperty_set_dtstart(start, Recurrence::time(*onset));
}

// The changes libical would work out for one zone; none when one of its rules is unusable.
std::optional<long> changes(icalcomponent *zone)
{
    long total = 0;
    for (icalcomponent *part = icalcomponent_get_first_component(zone, ICAL_ANY_COMPONENT); part;
         part = icalcomponent_get_next_component(zone, ICAL_ANY_COMPONENT)) {
        startLater(part);
        total += 1 + icalcomponent_count_properties(part, ICAL_RDATE_PROPERTY);
        icalproperty *start = icalcomponent_get_first_property(part, ICAL_DTSTART_PROPERTY);
        const int firstYear = start ? icalproperty_get_dtstart(start).year : 0;
        for (icalproperty *rule = icalcomponent_get_first_property(part, ICAL_RRULE_PROPERTY); rule;
             rule = icalcomponent_get_next_property(part, ICAL_RRULE_PROPERTY)) {
            const auto parsed = Recurrence::from(icalproperty_get_rrule(rule));
            const auto each = parsed ? perYear(*parsed) : std::nullopt;
            if (!each) {
                return std::nullopt;
            }
            long years = lastExpandedYear - std::clamp(firstYear, 0, static_cast<int>(lastExpandedYear)) + 1;
            years = years / parsed->interval + 1;
            long onsets = years * *each;
            if (parsed->count) {
                onsets = std::min<long>(onsets, static_cast<long>(std::min<qint64>(*parsed->count, mostPerFile + 1)));
            }
            total += onsets;
        }
        if (total > mostPerFile) {
            break;
        }
    }
    return total;
}

} // namespace

void vet(icalcomponent *calendar, const QString &origin, long &spent)
{
    std::vector<icalcomponent *> unsafe;
    for (icalcomponent *zone = icalcomponent_get_first_component(calendar, ICAL_VTIMEZONE_COMPONENT); zone;
         zone = icalcomponent_get_next_component(calendar, ICAL_VTIMEZONE_COMPONENT)) {
        const auto count = changes(zone);
        if (count && *count <= mostPerZone && spent + *count <= mostPerFile) {
            spent += *count;
            continue;
        }
        icalproperty *id = icalcomponent_get_first_property(zone, ICAL_TZID_PROPERTY);
        const char *tzid = id ? icalproperty_get_tzid(id) : nullptr;
        if (count) {
            qCWarning(calendarLog).noquote() << "The time zone" << QString::fromUtf8(tzid ? tzid : "") << "in" << origin
                                             << "would take too long to work out; its times are read in the zone of"
                                                " that name, or as local time.";
        } else {
            qCWarning(calendarLog).noquote() << "The time zone" << QString::fromUtf8(tzid ? tzid : "") << "in" << origin
                                             << "has a rule no real zone has; its times are read in the zone of that"
                                                " name, or as local time.";
        }
        unsafe.push_back(zone);
    }
    for (icalcomponent *zone : unsafe) {
        icalcomponent_remove_component(calendar, zone);
        icalcomponent_free(zone);
    }
}

} // namespace CalendarZones
