// Reading real iCalendar files: recurrences, exceptions, time zones, the places the
// user's calendars live and the ways a read fails.
#include "bridge/voiceerror.h"
#include "fakehome.h"
#include "meetings/meeting.h"
#include "platform/icscalendar.h"
#include "printing.h"

#include <gtest/gtest.h>

#include <QSettings>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>

using namespace Qt::StringLiterals;
namespace fs = std::filesystem;

namespace {

const fs::path data = TOVASK_MEETINGS_DATA;

QDateTime utc(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC();
}

// Sets one environment variable for the life of the object.
class ScopedVariable final
{
public:
    ScopedVariable(const char *name, const std::string &value) : m_name(name)
    {
        if (const char *old = std::getenv(name)) {
            m_old = old;
        }
        setenv(name, value.c_str(), 1);
        tzset();
    }
    ~ScopedVariable()
    {
        if (m_old) {
            setenv(m_name, m_old->c_str(), 1);
        } else {
            unsetenv(m_name);
        }
        tzset();
    }
    ScopedVariable(const ScopedVariable &) = delete;
    ScopedVariable &operator=(const ScopedVariable &) = delete;

private:
    const char *m_name;
    std::optional<std::string> m_old;
};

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
