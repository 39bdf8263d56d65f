// Reading real iCalendar files: recurrences, exceptions, time zones, the places the
// user's calendars live and the ways a read fails.
#include "bridge/voiceerror.h"
#include "fakehome.h"
#include "meetings/meeting.h"
#include "platform/icscalendar.h"
#include "printing.h"
#include "scopedvariable.h"

#include <gtest/gtest.h>

#include <QSettings>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <map>
#include <chrono>
#include <sys/stat.h>
#include <unistd.h>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

using namespace Qt::StringLiterals;
namespace fs = std::filesystem;

namespace {

const fs::path data = TOVASK_MEETINGS_DATA;

QDateTime utc(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC();
}

// A temporary home with its own data folder and a pinned local time zone, so floating
// times have one meaning.
class CalendarTest : public ::testing::Test
{
protected:
    void write(const fs::path &relative, const std::string &text) const
    {
        const fs::path path = home.path() / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    void copy(const char *fixture, const fs::path &relative) const
    {
        fs::create_directories((home.path() / relative).parent_path());
        fs::copy_file(data / "calendars" / fixture, home.path() / relative);
    }
    static std::string oneEvent(const std::string &title)
    {
        return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//EN\r\nBEGIN:VEVENT\r\nUID:" + title +
               "\r\nDTSTAMP:20270101T000000Z\r\nSUMMARY:" + title +
               "\r\nDTSTART:20270327T150000Z\r\nDTEND:20270327T160000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    }
    static QStringList titles(const std::vector<CalendarEvent> &events)
    {
        QStringList result;
        for (const CalendarEvent &event : events) {
            result << event.title.value_or(QString());
        }
        result.sort();
        return result;
    }

    FakeHome home;
    ScopedVariable zone{"TZ", "America/New_York"};
    ScopedVariable dataHome{"XDG_DATA_HOME", (home.path() / ".local" / "share").string()};
    const QDateTime now = utc("2027-03-27T12:00:00Z");
};

TEST_F(CalendarTest, SuggestsWhatTheCalendarFilesHoldForTheNextDay)
{
    const IcsCalendar calendars({QString::fromStdString((data / "calendars").string())});
    const auto found = Meeting::load(calendars, {}, now);
    ASSERT_TRUE(found);
    // Workshop: a one-off in progress, also in the second file. Team sync: weekly in an
    // IANA zone. Lunch: floating time read in New York, cleaned title. Review (moved):
    // the override replaces the daily 16:00 instance. Daily: a custom VTIMEZONE after the
    // change to summer time (07:30 UTC, not 08:30). Left out: the EXDATE'd standup, the
    // series that ended by UNTIL, the all-day and cancelled events, an event without an
    // end and one titled only with a link.
    const std::vector<Meeting> expected = {
        {u"Workshop"_s, utc("2027-03-27T11:00:00Z"), utc("2027-03-27T13:00:00Z")},
        {u"Team sync"_s, utc("2027-03-27T13:00:00Z"), utc("2027-03-27T14:00:00Z")},
        {u"Lunch with Ana"_s, utc("2027-03-27T17:00:00Z"), utc("2027-03-27T18:00:00Z")},
        {u"Review (moved)"_s, utc("2027-03-27T18:00:00Z"), utc("2027-03-27T18:30:00Z")},
        {u"Daily"_s, utc("2027-03-28T07:30:00Z"), utc("2027-03-28T07:45:00Z")},
    };
    EXPECT_EQ(*found, expected);
}

TEST_F(CalendarTest, IgnoresSubDailyRulesLimitedToDaysThatMayNeverCome)
{
    // Every second, or every minute, on 30 February or the 366th day of January: such a
    // rule would keep the read busy forever. The event's own first occurrence still counts.
    for (const std::string rule : {"FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30", "FREQ=MINUTELY;BYYEARDAY=366;BYMONTH=1"}) {
        SCOPED_TRACE(rule);
        FakeHome fresh;
        const fs::path file = fresh.path() / "odd.ics";
        std::ofstream(file) << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//EN\r\nBEGIN:VEVENT\r\nUID:odd\r\n"
                               "DTSTAMP:20270101T000000Z\r\nSUMMARY:Odd\r\nDTSTART:20270327T150000Z\r\n"
                               "DTEND:20270327T160000Z\r\nRRULE:"
                            << rule << "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
        const IcsCalendar calendars({QString::fromStdString(file.string())});
        auto reading = std::async(std::launch::async, [&] { return calendars.events(now, now.addDays(1), {}); });
        ASSERT_EQ(reading.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the read did not end";
        const auto events = reading.get();
        ASSERT_TRUE(events);
        EXPECT_EQ(titles(*events), QStringList{u"Odd"_s});
    }
}

// One VEVENT with UTC times and an optional rule.
std::string utcEvent(const std::string &uid, const QDateTime &start, qint64 seconds, const std::string &rule)
{
    const auto stamp = [](const QDateTime &time) {
        return time.toUTC().toString(u"yyyyMMdd'T'HHmmss'Z'"_s).toStdString();
    };
    return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20270101T000000Z\r\nSUMMARY:" + uid + "\r\nDTSTART:" +
           stamp(start) + "\r\nDTEND:" + stamp(start.addSecs(seconds)) + "\r\n" +
           (rule.empty() ? std::string() : "RRULE:" + rule + "\r\n") + "END:VEVENT\r\n";
}

std::string wrapped(const std::string &events)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//EN\r\n" + events + "END:VCALENDAR\r\n";
}

// The fastest of five reads of each file, taken in turns, so that a moment of load on
// the machine decides neither.
std::pair<std::chrono::steady_clock::duration, std::chrono::steady_clock::duration>
fastestReads(const fs::path &file, const fs::path &other, const QDateTime &from, const QDateTime &to)
{
    const IcsCalendar first({QString::fromStdString(file.string())});
    const IcsCalendar second({QString::fromStdString(other.string())});
    const auto time = [&](const IcsCalendar &calendars) {
        const auto begun = std::chrono::steady_clock::now();
        calendars.events(from, to, {});
        return std::chrono::steady_clock::now() - begun;
    };
    auto fastest = std::pair(std::chrono::steady_clock::duration::max(), std::chrono::steady_clock::duration::max());
    for (int run = 0; run < 5; ++run) {
        fastest.first = std::min(fastest.first, time(first));
        fastest.second = std::min(fastest.second, time(second));
    }
    return fastest;
}

// Calendars with rules that kept earlier readers busy for seconds: each reads in under
// 100 ms and keeps no more occurrences of an event than can be shown. A slow machine
// may take longer, but never more than three times what the same file without its
// rules takes.
TEST_F(CalendarTest, CostlyRulesReadInAMoment)
{
    const QDateTime to = now.addDays(1);
    std::string secondly;
    for (int i = 0; i < 50; ++i) {
        secondly += utcEvent("second-" + std::to_string(i), now.addSecs(-3600 + i), 3600, "FREQ=SECONDLY");
    }
    // 1,000 daily series begun in 2015, a minute apart: each occurrence overlapping
    // the window counts.
    std::string daily;
    int dailyExpected = 0;
    const QDateTime since2015 = utc("2015-01-01T09:00:00Z");
    for (int i = 0; i < 1000; ++i) {
        daily += utcEvent("daily-" + std::to_string(i), since2015.addSecs(60 * i), 1800, "FREQ=DAILY");
        for (int d = -1; d <= 1; ++d) {
            const QDateTime start = QDateTime(now.date().addDays(d), QTime(9, 0), Qt::UTC).addSecs(60 * i);
            dailyExpected += start < to && start.addSecs(1800) > now ? 1 : 0;
        }
    }
    const struct
    {
        const char *what;
        std::string text;
        std::size_t expected;
    } cases[] = {
        {"hourly on 30 February", wrapped(utcEvent("odd", utc("2027-03-01T10:00:00Z"), 3600,
                                                    "FREQ=HOURLY;BYMONTH=2;BYMONTHDAY=30")), 0},
        {"every 15 minutes since 2000",
         wrapped(utcEvent("quarter", utc("2000-01-01T09:00:00Z"), 900, "FREQ=MINUTELY;INTERVAL=15")), 12},
        {"50 secondly series in the window", wrapped(secondly), 50 * CalendarSource::mostPerEvent},
        {"1,000 daily series since 2015", wrapped(daily), static_cast<std::size_t>(dailyExpected)},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.what);
        const fs::path file = home.path() / "costly.ics";
        std::ofstream(file, std::ios::trunc) << test.text;
        const auto events = IcsCalendar({QString::fromStdString(file.string())}).events(now, to, {});
        ASSERT_TRUE(events);
        EXPECT_EQ(events->size(), test.expected);
        std::map<QString, int> perEvent;
        for (const CalendarEvent &event : *events) {
            EXPECT_LT(event.start, to);
            EXPECT_GT(event.end.value_or(QDateTime()), now);
            ++perEvent[event.title.value_or(QString())];
        }
        for (const auto &[title, count] : perEvent) {
            EXPECT_LE(count, static_cast<int>(CalendarSource::mostPerEvent)) << title.toStdString();
        }
        std::string plain = test.text;
        for (size_t rule; (rule = plain.find("RRULE:")) != std::string::npos;) {
            plain.erase(rule, plain.find("\r\n", rule) + 2 - rule);
        }
        const fs::path plainFile = home.path() / "plain.ics";
        std::ofstream(plainFile, std::ios::trunc) << plain;
        const auto [fastest, baseline] = fastestReads(file, plainFile, now, to);
        EXPECT_LT(fastest, std::max<std::chrono::steady_clock::duration>(std::chrono::milliseconds(100), 3 * baseline))
            << "without rules: " << std::chrono::duration<double, std::milli>(baseline).count() << " ms";
    }
}

TEST_F(CalendarTest, KeepsTheOccurrencesUnderWayThenTheSoonest)
{
    // Every 15 minutes, 50 minutes long: at noon the ones from 11:15, 11:30, 11:45 and
    // 12:00 are under way (latest first), then the next eight to come.
    const fs::path file = home.path() / "quarter.ics";
    std::ofstream(file) << wrapped(utcEvent("quarter", utc("2000-01-01T00:00:00Z"), 3000, "FREQ=MINUTELY;INTERVAL=15"));
    const auto events = IcsCalendar({QString::fromStdString(file.string())}).events(now, now.addDays(1), {});
    ASSERT_TRUE(events);
    QStringList starts;
    for (const CalendarEvent &event : *events) {
        starts << event.start.toString(u"HH:mm"_s);
    }
    EXPECT_EQ(starts, (QStringList{u"12:00"_s, u"11:45"_s, u"11:30"_s, u"11:15"_s, u"12:15"_s, u"12:30"_s, u"12:45"_s,
                                   u"13:00"_s, u"13:15"_s, u"13:30"_s, u"13:45"_s, u"14:00"_s}));
}

TEST_F(CalendarTest, ADailyRuleWithEverySecondOfTheDayKeepsTheLatestStarted)
{
    // 86,400 occurrences a day written as a daily rule, each lasting two days: the search
    // still finds the twelve latest under way rather than spending its budget on the
    // 172,800 before them.
    std::string hours, minutes;
    for (int i = 0; i < 60; ++i) {
        if (i < 24) {
            hours += (i ? "," : "") + std::to_string(i);
        }
        minutes += (i ? "," : "") + std::to_string(i);
    }
    const fs::path file = home.path() / "dense.ics";
    std::ofstream(file) << wrapped(utcEvent("dense", utc("2015-01-01T00:00:00Z"), 172800,
                                            "FREQ=DAILY;BYHOUR=" + hours + ";BYMINUTE=" + minutes + ";BYSECOND=" + minutes));
    const auto events = IcsCalendar({QString::fromStdString(file.string())}).events(now, now.addDays(1), {});
    ASSERT_TRUE(events);
    ASSERT_EQ(events->size(), CalendarSource::mostPerEvent);
    EXPECT_EQ(events->front().start, now);
    EXPECT_EQ(events->back().start, now.addSecs(-11));
}

// The log messages of one scope.
class LogCapture final
{
public:
    LogCapture() : m_previous(qInstallMessageHandler(&LogCapture::keep)) { lines().clear(); }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    static QStringList &lines()
    {
        static QStringList kept;
        return kept;
    }

private:
    static void keep(QtMsgType, const QMessageLogContext &, const QString &message) { lines() << message; }
    QtMessageHandler m_previous;
};

TEST_F(CalendarTest, ManyCostlyRulesInOneFileStillCostBoundedWork)
{
    // Each rule, begun a year ago, would need tens of millions of steps to settle its
    // count; together they share one budget and yield nothing but their first
    // occurrence, long past, and the log says so once. The one-off event in the window
    // still counts.
    std::string events;
    for (int i = 0; i < 200; ++i) {
        events += utcEvent("count-" + std::to_string(i), now.addDays(-365), 1200,
                           "FREQ=SECONDLY;BYMONTHDAY=1,8,15,22;BYSECOND=0,30;COUNT=2000000000");
    }
    events += utcEvent("one-off", now.addSecs(600), 1200, "");
    const fs::path file = home.path() / "counts.ics";
    std::ofstream(file) << wrapped(events);
    const LogCapture log;
    auto reading = std::async(std::launch::async, [&] {
        return IcsCalendar({QString::fromStdString(file.string())}).events(now, now.addDays(1), {});
    });
    ASSERT_EQ(reading.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the read did not end";
    const auto found = reading.get();
    ASSERT_TRUE(found);
    EXPECT_EQ(titles(*found), QStringList{u"one-off"_s});
    ASSERT_EQ(LogCapture::lines().size(), 1);
    EXPECT_TRUE(LogCapture::lines().front().startsWith(u"200 recurrence rules in "_s + QString::fromStdString(file.string())))
        << LogCapture::lines().front().toStdString();
}

TEST_F(CalendarTest, ARuleCountedByTheWeekKeepsItsOccurrences)
{
    // Every half hour of office hours on weekdays since 2015, half a million in all: its
    // count is settled a week at a time, and 10 March 2026 has its sixteen.
    const fs::path file = home.path() / "office.ics";
    std::ofstream(file) << wrapped(utcEvent("office", utc("2015-01-05T09:00:00Z"), 600,
                                            "FREQ=MINUTELY;INTERVAL=30;COUNT=500000;BYHOUR=9,10,11,12,13,14,15,16;"
                                            "BYDAY=MO,TU,WE,TH,FR"));
    const LogCapture log;
    const auto found = IcsCalendar({QString::fromStdString(file.string())})
                           .events(utc("2026-03-10T00:00:00Z"), utc("2026-03-11T00:00:00Z"), {});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->size(), CalendarSource::mostPerEvent);
    EXPECT_EQ(found->front().start, utc("2026-03-10T09:00:00Z"));
    EXPECT_TRUE(LogCapture::lines().isEmpty()) << LogCapture::lines().join(u'\n').toStdString();
}

TEST_F(CalendarTest, AStopRequestEndsTheReadOfALargeFileAtOnce)
{
    // Large enough that parsing takes well over the time before the request.
    std::string events;
    for (int i = 0; i < 30000; ++i) {
        events += utcEvent("single-" + std::to_string(i), now.addSecs(60 * i), 1800, i % 2 ? "" : "FREQ=SECONDLY");
    }
    const fs::path file = home.path() / "large.ics";
    std::ofstream(file) << wrapped(events);
    const IcsCalendar calendars({QString::fromStdString(file.string())});
    // The best of three, so that a busy machine does not decide.
    auto fastest = std::chrono::steady_clock::duration::max();
    for (int run = 0; run < 3; ++run) {
        std::stop_source stop;
        auto reading = std::async(std::launch::async, [&] { return calendars.events(now, now.addDays(1), stop.get_token()); });
        ASSERT_EQ(reading.wait_for(std::chrono::milliseconds(30)), std::future_status::timeout)
            << "the file was read before the request; make it larger";
        const auto asked = std::chrono::steady_clock::now();
        stop.request_stop();
        reading.wait();
        fastest = std::min(fastest, std::chrono::steady_clock::now() - asked);
        try {
            reading.get();
            ADD_FAILURE() << "the read was not stopped";
        } catch (const std::system_error &error) {
            EXPECT_EQ(error.code().value(), ECANCELED);
        }
    }
    EXPECT_LT(fastest, std::chrono::milliseconds(100));
}

TEST_F(CalendarTest, ReportsOccurrencesOverlappingTheWindow)
{
    // The window opens in the middle of the moved review and closes exactly when the
    // next day's review starts.
    const IcsCalendar calendars({QString::fromStdString((data / "calendars" / "work.ics").string())});
    const auto events = calendars.events(utc("2027-03-27T18:15:00Z"), utc("2027-03-28T16:00:00Z"), {});
    ASSERT_TRUE(events);
    EXPECT_EQ(titles(*events), QStringList{u"Review (moved)"_s});
    const auto later = calendars.events(utc("2027-03-27T18:15:00Z"), utc("2027-03-28T16:00:01Z"), {});
    ASSERT_TRUE(later);
    EXPECT_EQ(titles(*later), (QStringList{u"Review"_s, u"Review (moved)"_s}));
}

TEST_F(CalendarTest, AnOverrideForThisAndFutureMovesTheRestOfTheSeries)
{
    // Weekly on Monday at 10:00 in Berlin, from 16 March at 11:00 for half an hour
    // under a new title, once moved to the afternoon on 23 March, from 6 April at 9:00;
    // weekly on Saturday, on Sundays from 22 March: a day later by the clock, also over
    // the change to summer time on 29 March.
    const IcsCalendar calendars({QString::fromStdString((data / "overrides" / "series.ics").string())});
    const struct
    {
        const char *now;
        std::vector<Meeting> expected;
    } cases[] = {
        {"2026-03-09T00:00:00Z", {{u"Standup"_s, utc("2026-03-09T09:00:00Z"), utc("2026-03-09T10:00:00Z")}}},
        {"2026-03-16T00:00:00Z",
         {{u"Standup (new time)"_s, utc("2026-03-16T10:00:00Z"), utc("2026-03-16T10:30:00Z")}}},
        {"2026-03-23T00:00:00Z",
         {{u"Standup (once in the afternoon)"_s, utc("2026-03-23T14:00:00Z"), utc("2026-03-23T14:30:00Z")}}},
        {"2026-03-29T00:00:00Z",
         {{u"Weekend (Sundays)"_s, utc("2026-03-29T08:00:00Z"), utc("2026-03-29T09:00:00Z")}}},
        {"2026-03-30T00:00:00Z",
         {{u"Standup (new time)"_s, utc("2026-03-30T09:00:00Z"), utc("2026-03-30T09:30:00Z")}}},
        {"2026-04-13T00:00:00Z", {{u"Standup (early)"_s, utc("2026-04-13T07:00:00Z"), utc("2026-04-13T08:00:00Z")}}},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.now);
        const auto found = Meeting::load(calendars, {}, utc(test.now));
        ASSERT_TRUE(found);
        EXPECT_EQ(*found, test.expected);
    }
}

TEST_F(CalendarTest, FindsTheUsersCalendars)
{
    copy("work.ics", ".local/share/evolution/calendar/system/calendar.ics");
    write(".config/khal/config", "[calendars]\n[[home]]\npath = ~/khal/home/\ncolor = dark green\n[default]\n"
                                 "path = ~/not-a-calendar\n");
    write("khal/home/one.ics", oneEvent("From khal"));
    write(".config/vdirsyncer/config", "[general]\nstatus_path = \"~/.vdirsyncer/status/\"\n\n"
                                       "[storage contacts]\ntype = \"filesystem\"\npath = \"~/contacts/\"\n"
                                       "fileext = \".vcf\"\n\n[storage cal]\ntype = \"filesystem\"\n"
                                       "path = \"~/vdir/\"\nfileext = \".ics\"\n");
    write("vdir/personal/abc.ics", oneEvent("From vdirsyncer"));
    write("vdir/personal/.hidden.ics", oneEvent("Hidden"));
    write("contacts/x/y.ics", oneEvent("Not a calendar"));
    write("more/nested/two.ics", oneEvent("From the setting"));
    write("more/notes.txt", "not a calendar");
    QSettings(u"Tovask"_s, u"Tovask"_s).setValue(IcsCalendar::foldersKey(), QStringList{u"~/more"_s});

    const auto events = IcsCalendar().events(now, now.addDays(1), {});
    ASSERT_TRUE(events);
    EXPECT_EQ(titles(*events), (QStringList{u"From khal"_s, u"From the setting"_s,
                                            u"From vdirsyncer"_s, u"Review (moved)"_s, u"Team sync"_s,
                                            u"Workshop"_s}));
}

TEST_F(CalendarTest, NoCalendarMeansNoList)
{
    // Another program's configuration naming a folder that is not there is no calendar.
    write(".config/khal/config", "[calendars]\n[[home]]\npath = ~/gone/\n");
    EXPECT_EQ(IcsCalendar().events(now, now.addDays(1), {}), std::nullopt);
    EXPECT_EQ(Meeting::load(IcsCalendar(), {}, now), std::nullopt);
}

TEST_F(CalendarTest, ACalendarThatCannotBeReadFailsTheLoad)
{
    fs::create_directories(home.path() / "dangling");
    fs::create_symlink(home.path() / "missing.ics", home.path() / "dangling" / "calendar.ics");
    write("nul.ics", std::string("BEGIN:VCALENDAR\r\n\0\r\nEND:VCALENDAR\r\n", 35));
    write("todo.ics", "BEGIN:VTODO\r\nSUMMARY:x\r\nEND:VTODO\r\n");
    // Deep enough to overflow the stack of a recursive parser or free.
    std::string nested = "BEGIN:VCALENDAR\r\n";
    for (int i = 0; i < 500000; ++i) {
        nested += "BEGIN:X\n";
    }
    for (int i = 0; i < 500000; ++i) {
        nested += "END:X\n";
    }
    write("nested.ics", nested + "END:VCALENDAR\r\n");
    const struct
    {
        const char *what;
        fs::path location;
        int error; // 0: not iCalendar
    } cases[] = {
        {"folder named in the setting is missing", home.path() / "nowhere", ENOENT},
        {"file behind a broken link", home.path() / "dangling", ENOENT},
        {"text that is not iCalendar", data / "broken", 0},
        {"binary content", home.path() / "nul.ics", 0},
        {"no calendar inside", home.path() / "todo.ics", 0},
        {"components nested without end", home.path() / "nested.ics", 0},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.what);
        QSettings(u"Tovask"_s, u"Tovask"_s).setValue(IcsCalendar::foldersKey(),
                                                     QStringList{QString::fromStdString(test.location.string())});
        try {
            Meeting::load(IcsCalendar(), {}, now);
            ADD_FAILURE() << "the load did not fail";
        } catch (const std::system_error &error) {
            EXPECT_EQ(error.code().value(), test.error) << error.what();
        } catch (const std::exception &error) {
            EXPECT_EQ(test.error, 0) << error.what();
        }
    }
}

TEST_F(CalendarTest, OneUnreadableCalendarDoesNotHideTheOthers)
{
    // A file cut off in the middle, as an interrupted sync leaves it, beside a good one.
    copy("work.ics", "folder/work.ics");
    std::ifstream whole(data / "calendars" / "home.ics", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
    write("folder/truncated.ics", text.substr(0, text.find("BEGIN:VEVENT")));
    const QString folder = QString::fromStdString((home.path() / "folder").string());
    const QString missing = QString::fromStdString((home.path() / "nowhere").string());
    const QString truncated = folder + u"/truncated.ics"_s;
    const struct
    {
        const char *what;
        QStringList locations;
        QStringList unreadable;
    } cases[] = {
        {"a file in a folder", {folder}, {u"“"_s + truncated + u"” is not an iCalendar file."_s}},
        {"a location that is not there", {missing, folder},
         {u"“"_s + missing + u"” could not be read: No such file or directory."_s,
          u"“"_s + truncated + u"” is not an iCalendar file."_s}},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.what);
        QStringList unreadable;
        const auto found = Meeting::load(IcsCalendar(test.locations), {}, now, &unreadable);
        ASSERT_TRUE(found);
        QStringList titles;
        for (const Meeting &meeting : *found) {
            titles << meeting.title;
        }
        EXPECT_EQ(titles, (QStringList{u"Workshop"_s, u"Team sync"_s, u"Review (moved)"_s}));
        EXPECT_EQ(unreadable, test.unreadable);
    }
    // With nothing readable the load fails as before.
    EXPECT_THROW(Meeting::load(IcsCalendar({truncated}), {}, now), VoiceError);
}

TEST_F(CalendarTest, ANamedPipeIsRefusedWithoutWaitingForAWriter)
{
    const fs::path folder = home.path() / "pipes";
    fs::create_directories(folder);
    const fs::path pipe = folder / "calendar.ics";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::future<void> read = std::async(std::launch::async, [&] {
        for (const fs::path &location : {pipe, folder}) {
            SCOPED_TRACE(location.string());
            EXPECT_THROW(Meeting::load(IcsCalendar({QString::fromStdString(location.string())}), {}, now), VoiceError);
        }
    });
    if (read.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "the read is waiting for someone to write into the pipe";
        // Let each blocked open return so that the test can end.
        do {
            const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) {
                ::close(writer);
            }
        } while (read.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready);
    }
    read.get();
}

TEST_F(CalendarTest, CancellationStopsTheLoad)
{
    std::stop_source stop;
    stop.request_stop();
    const IcsCalendar calendars({QString::fromStdString((data / "calendars").string())});
    try {
        Meeting::load(calendars, stop.get_token(), now);
        ADD_FAILURE() << "the load was not cancelled";
    } catch (const std::system_error &error) {
        EXPECT_EQ(error.code().value(), ECANCELED);
    }
}

} // namespace
