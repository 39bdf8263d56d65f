#pragma once

#include <QString>

typedef struct icalcomponent_impl icalcomponent;

// The VTIMEZONE components of one calendar, checked before libical expands any of
// them. libical works out all of a zone's changes from its first observance on at the
// first time converted in it, and cannot be interrupted meanwhile: a rule that names a
// day no year has (the ninth Sunday of a month) keeps it searching, and a zone with
// hundreds of rules from the year 1601 costs seconds. A zone whose rules are not the
// yearly ones real zones use, or whose expansion would cost more than a real zone's,
// is removed; its times are then read in the zone of that name, or as local time.
namespace CalendarZones {

// Changes of offset one zone may have libical work out, and all the zones of one file.
// A zone with the whole history of a real place has a few hundred; the yearly rules
// of a zone begun in 1601 about a thousand.
constexpr long mostPerZone = 4000;
constexpr long mostPerFile = 40000;

// Removes the zones of `calendar` that are not safe to expand; `origin` names the file
// in the log. `spent` carries the changes already allowed for the file's other calendars.
void vet(icalcomponent *calendar, const QString &origin, long &spent);

} // namespace CalendarZones
