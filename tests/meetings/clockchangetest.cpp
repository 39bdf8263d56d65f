// Local times at clock changes: a time the clock skips takes the offset from before the
// change, one it shows twice means the first, whether the zone comes with the calendar,
// by name, or is the computer's own; and calendar zones that would keep the reader
// busy are left out.
#include "platform/icscalendar.h"
#include "printing.h"
#include "scopedvariable.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

QDateTime utc(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC();
}

// Zones as calendars carry them, under names of their own so that only the calendar's
// rules decide.
const std::string eastern = "BEGIN:VTIMEZONE\r\nTZID:Custom Eastern\r\n"
                            "BEGIN:DAYLIGHT\r\nDTSTART:19700308T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\r\n"
                            "TZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\nEND:DAYLIGHT\r\n"
                            "BEGIN:STANDARD\r\nDTSTART:19701101T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\r\n"
                            "TZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
const std::string central = "BEGIN:VTIMEZONE\r\nTZID:Custom Central European\r\n"
                            "BEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\n"
                            "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nEND:DAYLIGHT\r\n"
                            "BEGIN:STANDARD\r\nDTSTART:19701025T030000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\n"
                            "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
// As calendar programs on Windows write it: rules from 1601.
const std::string windows = "BEGIN:VTIMEZONE\r\nTZID:W. Europe Standard Time\r\n"
                            "BEGIN:STANDARD\r\nDTSTART:16010101T030000\r\nTZOFFSETFROM:+0200\r\n"
                            "TZOFFSETTO:+0100\r\nRRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10\r\nEND:STANDARD\r\n"
                            "BEGIN:DAYLIGHT\r\nDTSTART:16010101T020000\r\nTZOFFSETFROM:+0100\r\n"
                            "TZOFFSETTO:+0200\r\nRRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=3\r\nEND:DAYLIGHT\r\n"
                            "END:VTIMEZONE\r\n";
// Half an hour of summer time.
const std::string lordHowe = "BEGIN:VTIMEZONE\r\nTZID:Custom Lord Howe\r\n"
                             "BEGIN:STANDARD\r\nDTSTART:19700405T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=4;BYDAY=1SU\r\n"
                             "TZOFFSETFROM:+1100\r\nTZOFFSETTO:+1030\r\nEND:STANDARD\r\n"
                             "BEGIN:DAYLIGHT\r\nDTSTART:19701004T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=1SU\r\n"
                             "TZOFFSETFROM:+1030\r\nTZOFFSETTO:+1100\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";

// How the event names its zone: a VTIMEZONE of the calendar, a zone name alone, or
// floating time read in the computer's zone (TZ).
struct Zone
{
    std::string vtimezone;
    std::string tzid;
    std::string local = "UTC";
};

const Zone ownEastern{eastern, "Custom Eastern"};
const Zone namedEastern{"", "America/New_York"};
const Zone floatingEastern{"", "", "America/New_York"};
const Zone ownCentral{central, "Custom Central European"};
const Zone namedCentral{"", "Europe/Berlin"};
const Zone floatingCentral{"", "", "Europe/Berlin"};
const Zone ownLordHowe{lordHowe, "Custom Lord Howe"};
const Zone windowsCentral{windows, "W. Europe Standard Time"};
const Zone namedLordHowe{"", "Australia/Lord_Howe"};

std::string local(const Zone &zone, const std::string &name, const std::string &time)
{
    return name + (zone.tzid.empty() ? "" : ";TZID=" + zone.tzid) + ":" + time + "\r\n";
}

std::string calendar(const Zone &zone, const std::string &start, const std::string &rest)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//EN\r\n" + zone.vtimezone +
           "BEGIN:VEVENT\r\nUID:one\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:One\r\n" + local(zone, "DTSTART", start) +
           "DURATION:PT1M\r\n" + rest + "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

QStringList starts(const std::vector<CalendarEvent> &events)
{
    QStringList found;
    for (const CalendarEvent &event : events) {
        found << event.start.toString(Qt::ISODate);
    }
    found.sort();
    return found;
}

TEST(ClockChanges, SkippedTimesTakeTheOffsetBeforeAndRepeatedTimesTheFirst)
{
    const struct
    {
        const char *what;
        Zone zone;
        std::string start;
        std::string rest; // RRULE, RDATE
        const char *now;
        QStringList expected;
    } cases[] = {
        // 01:30 on 4 November 2007 happened at 05:30Z (EDT) and again at 06:30Z (EST).
        {"repeated, own zone", ownEastern, "20071104T013000", "", "2007-11-04T00:00:00Z", {u"2007-11-04T05:30:00Z"_s}},
        {"repeated, named zone", namedEastern, "20071104T013000", "", "2007-11-04T00:00:00Z", {u"2007-11-04T05:30:00Z"_s}},
        {"repeated, floating", floatingEastern, "20071104T013000", "", "2007-11-04T00:00:00Z", {u"2007-11-04T05:30:00Z"_s}},
        // 02:30 on 11 March 2007 never happened: read with EST, 07:30Z.
        {"skipped, own zone", ownEastern, "20070311T023000", "", "2007-03-11T00:00:00Z", {u"2007-03-11T07:30:00Z"_s}},
        {"skipped, named zone", namedEastern, "20070311T023000", "", "2007-03-11T00:00:00Z", {u"2007-03-11T07:30:00Z"_s}},
        {"skipped, floating", floatingEastern, "20070311T023000", "", "2007-03-11T00:00:00Z", {u"2007-03-11T07:30:00Z"_s}},
        // A weekly 02:30 in Berlin on the day summer time begins, and on the day it ends.
        {"weekly into the gap, own zone", ownCentral, "20260301T023000", "RRULE:FREQ=WEEKLY\r\n", "2026-03-28T12:00:00Z",
         {u"2026-03-29T01:30:00Z"_s}},
        {"weekly into the gap, named zone", namedCentral, "20260301T023000", "RRULE:FREQ=WEEKLY\r\n",
         "2026-03-28T12:00:00Z", {u"2026-03-29T01:30:00Z"_s}},
        {"weekly into the gap, floating", floatingCentral, "20260301T023000", "RRULE:FREQ=WEEKLY\r\n",
         "2026-03-28T12:00:00Z", {u"2026-03-29T01:30:00Z"_s}},
        {"weekly into the gap, zone from 1601", windowsCentral, "20260301T023000", "RRULE:FREQ=WEEKLY\r\n",
         "2026-03-28T12:00:00Z", {u"2026-03-29T01:30:00Z"_s}},
        {"weekly into the repeat, zone from 1601", windowsCentral, "20261004T023000", "RRULE:FREQ=WEEKLY\r\n",
         "2026-10-24T12:00:00Z", {u"2026-10-25T00:30:00Z"_s}},
        {"summer, zone from 1601", windowsCentral, "20260615T100000", "", "2026-06-15T00:00:00Z",
         {u"2026-06-15T08:00:00Z"_s}},
        {"winter of 1975, zone from 1601", windowsCentral, "19750115T100000", "", "1975-01-15T00:00:00Z",
         {u"1975-01-15T09:00:00Z"_s}},
        {"weekly into the repeat, own zone", ownCentral, "20261004T023000", "RRULE:FREQ=WEEKLY\r\n",
         "2026-10-24T12:00:00Z", {u"2026-10-25T00:30:00Z"_s}},
        {"weekly into the repeat, named zone", namedCentral, "20261004T023000", "RRULE:FREQ=WEEKLY\r\n",
         "2026-10-24T12:00:00Z", {u"2026-10-25T00:30:00Z"_s}},
        // Lord Howe moves its clock by half an hour: 02:15 is skipped, 01:45 repeated.
        {"half-hour gap, own zone", ownLordHowe, "20261004T021500", "", "2026-10-03T00:00:00Z", {u"2026-10-03T15:45:00Z"_s}},
        {"half-hour gap, named zone", namedLordHowe, "20261004T021500", "", "2026-10-03T00:00:00Z",
         {u"2026-10-03T15:45:00Z"_s}},
        {"half-hour repeat, own zone", ownLordHowe, "20260405T014500", "", "2026-04-04T00:00:00Z",
         {u"2026-04-04T14:45:00Z"_s}},
        {"hourly over the half-hour gap", ownLordHowe, "20261004T011500", "RRULE:FREQ=HOURLY;COUNT=3\r\n",
         "2026-10-03T00:00:00Z", {u"2026-10-03T14:45:00Z"_s, u"2026-10-03T15:45:00Z"_s, u"2026-10-03T16:15:00Z"_s}},
        // RDATEs are converted as every other time is.
        {"RDATE in the gap", ownCentral, "20260322T100000", local(ownCentral, "RDATE", "20260329T023000"),
         "2026-03-28T12:00:00Z", {u"2026-03-29T01:30:00Z"_s}},
        {"RDATE in the repeat", namedCentral, "20260322T100000", local(namedCentral, "RDATE", "20261025T023000"),
         "2026-10-24T12:00:00Z", {u"2026-10-25T00:30:00Z"_s}},
        // Hourly and minutely rules: an instance in the gap lands after the change; in the
        // repeated hour each reading is its first instant.
        {"hourly over the repeated hour", ownCentral, "20261025T003000", "RRULE:FREQ=HOURLY;COUNT=4\r\n",
         "2026-10-24T12:00:00Z",
         {u"2026-10-24T22:30:00Z"_s, u"2026-10-24T23:30:00Z"_s, u"2026-10-25T00:30:00Z"_s, u"2026-10-25T02:30:00Z"_s}},
        {"every 20 minutes over the gap", namedCentral, "20260329T014000", "RRULE:FREQ=MINUTELY;INTERVAL=20;COUNT=5\r\n",
         "2026-03-28T12:00:00Z",
         {u"2026-03-29T00:40:00Z"_s, u"2026-03-29T01:00:00Z"_s, u"2026-03-29T01:20:00Z"_s, u"2026-03-29T01:40:00Z"_s}},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.what);
        const ScopedVariable zone("TZ", test.zone.local);
        const QDateTime now = utc(test.now);
        const auto events = IcsCalendar::parse(QByteArray::fromStdString(calendar(test.zone, test.start, test.rest)),
                                               now, now.addDays(1), u"test.ics"_s, {});
        EXPECT_EQ(starts(events), test.expected);
    }
}

// A calendar zone "Europe/Berlin" whose own rules would keep libical busy: left out,
// its times are read in the zone of that name.
std::string costlyZone(int rules, const std::string &rule, const char *firstYear)
{
    std::string zone = "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\n";
    for (int i = 0; i < rules; ++i) {
        const char *kind = i % 2 ? "DAYLIGHT" : "STANDARD";
        zone += std::string("BEGIN:") + kind + "\r\nDTSTART:" + firstYear + "0101T020000\r\nRRULE:" + rule +
                "\r\nTZOFFSETFROM:+0500\r\nTZOFFSETTO:+0500\r\nEND:" + kind + "\r\n";
    }
    return zone + "END:VTIMEZONE\r\n";
}

TEST(ClockChanges, CalendarZonesThatWouldStallTheReaderAreLeftOut)
{
    const QDateTime now = utc("2026-06-01T00:00:00Z");
    const struct
    {
        const char *what;
        std::string zone;
    } cases[] = {
        {"a weekday ordinal no month has", costlyZone(50, "FREQ=YEARLY;BYMONTH=3;BYDAY=-9SU", "2000")},
        {"the sixth Sunday of a month", costlyZone(4, "FREQ=YEARLY;BYMONTH=3;BYDAY=6SU", "2000")},
        {"hundreds of rules since 1601", costlyZone(200, "FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU", "1601")},
        {"every day since the year 1", costlyZone(2, "FREQ=YEARLY;BYMONTH=1,2,3,4,5,6,7,8,9,10,11,12;BYDAY=MO", "0001")},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.what);
        const Zone zone{test.zone, "Europe/Berlin"};
        const QByteArray text = QByteArray::fromStdString(calendar(zone, "20260601T120000", ""));
        auto reading = std::async(std::launch::async, [&] {
            return IcsCalendar::parse(text, now, now.addDays(1), u"zone.ics"_s, {});
        });
        // libical alone would take many seconds over such a zone.
        ASSERT_EQ(reading.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the zone stalled the read";
        EXPECT_EQ(starts(reading.get()), QStringList{u"2026-06-01T10:00:00Z"_s});
    }
}

TEST(ClockChanges, AStopIsHonouredBetweenTheZonesOfAFile)
{
    // Twelve zones each about as costly as one may be, all used by one event: libical
    // works them out one at a time, and a stop asked for meanwhile ends the read.
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//EN\r\n";
    for (int zone = 0; zone < 12; ++zone) {
        std::string one = costlyZone(7, "FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU", "1601");
        one.replace(one.find("Europe/Berlin"), 13, "Zone " + std::to_string(zone));
        text += one;
    }
    // One event: its start in one zone, the days it leaves out in the others.
    text += "BEGIN:VEVENT\r\nUID:zones\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:In zones\r\n"
            "DTSTART;TZID=Zone 0:20260501T120000\r\nDURATION:PT1H\r\nRRULE:FREQ=DAILY\r\n";
    for (int zone = 1; zone < 12; ++zone) {
        text += "EXDATE;TZID=Zone " + std::to_string(zone) + ":202605" + std::to_string(10 + zone) + "T120000\r\n";
    }
    text += "END:VEVENT\r\nEND:VCALENDAR\r\n";
    const QDateTime now = utc("2026-06-01T00:00:00Z");
    const auto whole = std::chrono::steady_clock::now();
    IcsCalendar::parse(QByteArray::fromStdString(text), now, now.addDays(1), u"zones.ics"_s, {});
    const auto took = std::chrono::steady_clock::now() - whole;
    std::stop_source stop;
    auto reading = std::async(std::launch::async, [&] {
        return IcsCalendar::parse(QByteArray::fromStdString(text), now, now.addDays(1), u"zones.ics"_s,
                                  stop.get_token());
    });
    std::this_thread::sleep_for(took / 4);
    const auto asked = std::chrono::steady_clock::now();
    stop.request_stop();
    reading.wait();
    const auto late = std::chrono::steady_clock::now() - asked;
    EXPECT_THROW(reading.get(), std::system_error);
    // Zones are not kept between reads, so the second read costs what the first did.
    EXPECT_LT(late, took / 2) << "the whole read took " << std::chrono::duration<double, std::milli>(took).count()
                              << " ms";
}

} // namespace
