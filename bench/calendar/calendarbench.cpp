// Reading calendars for the picker (read, parse, expand the next 24 hours, clean the
// titles) next to libical's bare parse of the same file, for calendars of many sizes
// and ages and for rules that produce little or nothing. Time is the mean of repeated
// runs in this process; peak memory is each case run once in a fresh child process.
#include "meetings/meeting.h"
#include "platform/icscalendar.h"
#include "timing.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <libical/ical.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Fixed once per process: the event times made in cases() and the window asked for in ours() share
// it, so long runs don't shift the window. A child process takes its own, slightly later one.
const QDateTime now = QDateTime::currentDateTimeUtc();

std::string stamp(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toStdString();
}

// `extra` is either empty or whole property lines ending in CRLF, because END:VEVENT follows it
// directly. The index keeps each UID distinct within a calendar.
std::string event(int index, const QDateTime &start, qint64 seconds, const std::string &extra)
{
    return "BEGIN:VEVENT\r\nUID:event-" + std::to_string(index) + "@bench\r\nDTSTAMP:20250101T000000Z\r\n"
           "SUMMARY:Meeting " + std::to_string(index) + " meet.example.com/room-" + std::to_string(index) +
           "\r\nDTSTART:" + stamp(start) + "\r\nDTEND:" + stamp(start.addSecs(seconds)) + "\r\n" + extra +
           "END:VEVENT\r\n";
}

std::string calendar(const std::function<std::string(int)> &events, int count)
{
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Tovask bench//EN\r\n";
    for (int i = 0; i < count; ++i) {
        text += events(i);
    }
    return text + "END:VCALENDAR\r\n";
}

// A zone as calendar programs write it, with rules from 1601, and daily series in it.
std::string zoned(int count)
{
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Tovask bench//EN\r\n"
                       "BEGIN:VTIMEZONE\r\nTZID:W. Europe Standard Time\r\n"
                       "BEGIN:STANDARD\r\nDTSTART:16010101T030000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
                       "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10\r\nEND:STANDARD\r\n"
                       "BEGIN:DAYLIGHT\r\nDTSTART:16010101T020000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
                       "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=3\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";
    for (int i = 0; i < count; ++i) {
        // Two-digit minutes by dropping the leading 1: i = 5 gives 105, then "05"; i = 75 wraps to
        // 115, then "15".
        const std::string minute = std::to_string(100 + i % 60).substr(1);
        text += "BEGIN:VEVENT\r\nUID:zoned-" + std::to_string(i) + "@bench\r\nDTSTAMP:20250101T000000Z\r\n"
                "SUMMARY:Meeting " + std::to_string(i) + "\r\nDTSTART;TZID=W. Europe Standard Time:20180105T09" +
                minute + "00\r\nDTEND;TZID=W. Europe Standard Time:20180105T10" + minute +
                "00\r\nRRULE:FREQ=DAILY\r\nEND:VEVENT\r\n";
    }
    return text + "END:VCALENDAR\r\n";
}

// A zone whose rules name the ninth Sunday of March, as a hostile invitation may.
std::string hostileZone(int rules)
{
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Tovask bench//EN\r\n"
                       "BEGIN:VTIMEZONE\r\nTZID:Hostile\r\n";
    for (int i = 0; i < rules; ++i) {
        const char *kind = i % 2 ? "DAYLIGHT" : "STANDARD";
        // March has four or five Sundays, so counting nine back from its end matches no day in any
        // year and a search for the next change finds nothing.
        text += std::string("BEGIN:") + kind + "\r\nDTSTART:20000101T020000\r\nTZOFFSETFROM:+0100\r\n"
                "TZOFFSETTO:+0200\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-9SU\r\nEND:" + kind + "\r\n";
    }
    // The event's start names this zone, so placing its daily occurrences in time depends on the
    // rules above.
    return text + "END:VTIMEZONE\r\nBEGIN:VEVENT\r\nUID:hostile@bench\r\nDTSTAMP:20250101T000000Z\r\n"
                  "SUMMARY:Invitation\r\nDTSTART;TZID=Hostile:20180105T090000\r\nDURATION:PT1H\r\n"
                  "RRULE:FREQ=DAILY\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

struct Case
{
    std::string name;
    std::string text;
};

std::vector<Case> cases()
{
    // Integer division drops the part hour: 7,205 s becomes 7,200 s. The relative cases below thus
    // start at fixed distances from a whole hour.
    const QDateTime hour = QDateTime::fromSecsSinceEpoch(now.toSecsSinceEpoch() / 3600 * 3600, Qt::UTC);
    // Starts lie ten minutes apart from 30 days back, so event 4,320 falls on the current hour.
    // With 10 or 1,000 events all are past; 10,000 reach about 39 days ahead and fill the next 24
    // hours too.
    const auto singles = [&](int count) {
        return calendar([&](int i) { return event(i, hour.addSecs(-86400 * 30 + i * 600), 1800, ""); }, count);
    };
    const auto daily = [&](int count) {
        return calendar([&](int i) { return event(i, hour.addDays(-3652).addSecs(i * 60), 1800, "RRULE:FREQ=DAILY\r\n"); },
                        count);
    };
    // From 15 days back to 15 days ahead at 288 a day, each series has about 8,640 occurrences,
    // roughly half of them already past.
    const std::string untilLater = "RRULE:FREQ=MINUTELY;INTERVAL=5;UNTIL=" + stamp(hour.addDays(15)) + "\r\n";
    // The lambdas capture locals by reference, which is sound because calendar() has finished
    // calling them before this function returns; the cases hold only finished text.
    return {
        {"10 single events", singles(10)},
        {"1,000 single events", singles(1000)},
        {"10,000 single events", singles(10000)},
        {"10 ten-year daily series", daily(10)},
        {"1,000 ten-year daily series", daily(1000)},
        {"1,000 five-minute series", calendar([&](int i) { return event(i, hour.addDays(-15).addSecs(i), 240, untilLater); },
                                              1000)},
        {"hourly on 30 February", calendar([&](int i) {
             // No February has a 30th, so the rule never matches, however far an expansion
             // searches.
             return event(i, hour.addDays(-1), 3600, "RRULE:FREQ=HOURLY;BYMONTH=2;BYMONTHDAY=30\r\n");
         }, 1)},
        {"every 15 minutes since 2000", calendar([&](int i) {
             return event(i, QDateTime::fromString(QStringLiteral("2000-01-01T09:00:00Z"), Qt::ISODate), 900,
                          "RRULE:FREQ=MINUTELY;INTERVAL=15\r\n");
         }, 1)},
        {"50 secondly series in the window", calendar([&](int i) {
             // Each occurrence lasts an hour and a new one starts every second, so about 3,600 of
             // one series overlap at a time. A day holds 86,400 starts per series, 4.32 million
             // for all 50.
             return event(i, hour.addSecs(-3600 + i), 3600, "RRULE:FREQ=SECONDLY\r\n");
         }, 50)},
        {"1,000 daily series since 2015", calendar([&](int i) {
             return event(i, QDateTime::fromString(QStringLiteral("2015-01-01T09:00:00Z"), Qt::ISODate).addSecs(i * 60),
                          1800, "RRULE:FREQ=DAILY\r\n");
         }, 1000)},
        {"1,000 daily series in own zone", zoned(1000)},
        {"office hours counted by the week", calendar([&](int i) {
             // Eight hours at two starts each make 16 a day and 80 a week, so the count lasts
             // 6,250 weeks, about 120 years. Where the series ends depends on counting from its
             // first start.
             return event(i, QDateTime::fromString(QStringLiteral("2015-01-05T09:00:00Z"), Qt::ISODate), 600,
                          "RRULE:FREQ=MINUTELY;INTERVAL=30;COUNT=500000;BYHOUR=9,10,11,12,13,14,15,16;"
                          "BYDAY=MO,TU,WE,TH,FR\r\n");
         }, 1)},
        {"zone with 50 impossible rules", hostileZone(50)},
    };
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The IcsCalendar is built anew on each call, so no state held in that object carries over from
// one timed run to the next.
void ours(const QString &path)
{
    Meeting::load(IcsCalendar({path}), {}, now);
}

void bare(const QString &path)
{
    // The bytes stay in a local because the parser reads through a raw pointer into them. Freeing
    // the component tree is part of the measured time.
    const QByteArray text = readAll(path);
    icalcomponent_free(icalparser_parse_string(text.constData()));
}

// Linux gives ru_maxrss in kilobytes. It is a high-water mark that never falls, so a second case
// in the same process would inherit the first one's peak.
long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Runs one case in a fresh copy of this program; its peak resident size in kilobytes.
long childPeak(const QString &path, const char *mode)
{
    // Resolved here, not in the command, because inside the shell that popen starts /proc/self/exe
    // would name the shell.
    static const std::string self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe")).toStdString();
    const std::string command = "'" + self + "' --child '" + path.toStdString() + "' " + mode;
    FILE *out = ::popen(command.c_str(), "r");
    long peak = 0;
    // 0 stands for a child that could not be started or printed no number; main shows a memory
    // ratio of 0 when the bare peak is 0.
    if (out == nullptr || std::fscanf(out, "%ld", &peak) != 1) {
        peak = 0;
    }
    if (out != nullptr) {
        ::pclose(out);
    }
    return peak;
}

double meanSeconds(const std::function<void()> &run)
{
    // Enough runs for about a fifth of a second, at least three.
    const double once = Timing::perRun(1, run);
    // A first run of 2 ms gives 100 runs, one of 1 s gives the minimum of 3. The 1e-6 floor avoids
    // dividing by zero, and the next line caps the count at 2,000.
    const int runs = std::max(3, static_cast<int>(0.2 / std::max(once, 1e-6)));
    return Timing::perRun(std::min(runs, 2000), run);
}

} // namespace

int main(int argc, char **argv)
{
    // Handled before any other work, so the child's peak holds little besides the case itself. Its
    // only output is the number childPeak() scans.
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0) {
        const QString path = QString::fromLocal8Bit(argv[2]);
        if (std::strcmp(argv[3], "ours") == 0) {
            ours(path);
        } else if (std::strcmp(argv[3], "bare") == 0) {
            bare(path);
        }
        std::printf("%ld\n", peakKilobytes());
        return 0;
    }
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    icalerror_set_errors_are_fatal(0);
    // The mode "idle" matches neither branch in the child, so the file is never opened and need
    // not exist. The result is the program's own footprint, which the later peaks include.
    const long idle = childPeak(folder.path() + QStringLiteral("/none.ics"), "idle");
    std::printf("peak memory of an idle child: %.1f MB\n\n", idle / 1024.0);
    std::printf("%-34s %9s %10s %10s %7s %9s %9s %7s\n", "calendar", "size", "ours ms", "parse ms", "time", "ours MB",
                "parse MB", "memory");
    int index = 0;
    // The texts of all cases stay in this process's memory throughout the loop, another reason to
    // take peaks in children that load one file.
    for (const Case &test : cases()) {
        const QString path = folder.path() + QStringLiteral("/case-%1.ics").arg(index++);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(test.text.data(), static_cast<qint64>(test.text.size())) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        // Closing flushes buffered data, which must reach the file before it is opened again by
        // path, here and in the children.
        file.close();
        const double ourTime = meanSeconds([&] { ours(path); });
        const double bareTime = meanSeconds([&] { bare(path); });
        const long ourPeak = childPeak(path, "ours");
        const long barePeak = childPeak(path, "bare");
        // Both ratios are ours over bare, so 2.00x means twice the cost. The size is rounded down
        // to whole KB.
        std::printf("%-34s %7zuKB %10.3f %10.3f %6.2fx %9.1f %9.1f %6.2fx\n", test.name.c_str(), test.text.size() / 1024,
                    ourTime * 1e3, bareTime * 1e3, ourTime / bareTime, ourPeak / 1024.0, barePeak / 1024.0,
                    barePeak > 0 ? static_cast<double>(ourPeak) / static_cast<double>(barePeak) : 0.0);
    }
    return 0;
}
