#include "icscalendar.h"

#include "bridge/voiceerror.h"
#include "platform/calendarlog.h"
#include "platform/calendarzones.h"
#include "platform/localclock.h"
#include "platform/recurrence.h"
#include "platform/windowoccurrences.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>

#include <libical/ical.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <glob.h>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Calendar files beyond this size are refused rather than read into memory.
constexpr qint64 largestFile = qint64{64} * 1024 * 1024;
// Real calendars nest a few levels (calendar, event, alarm). libical builds and frees
// components recursively, so a file nesting hundreds of thousands of them would
// overflow the stack; such a file is refused before it is parsed.
constexpr int deepestNesting = 64;

[[noreturn]] void fail(int error, const QString &path)
{
    throw std::system_error(error, std::generic_category(), path.toStdString());
}

VoiceError notCalendar(const QString &origin)
{
    return VoiceError(QStringLiteral("“%1” is not an iCalendar file.").arg(origin).toStdString());
}

QString expandedHome(QString path)
{
    if (path == u'~') {
        return QDir::homePath();
    }
    if (path.startsWith(QStringLiteral("~/"))) {
        return QDir::homePath() + path.mid(1);
    }
    return path;
}

QString environmentFolder(const char *variable, const QString &fallback)
{
    const QString value = qEnvironmentVariable(variable);
    return QDir::isAbsolutePath(value) ? value : QDir::homePath() + fallback;
}

// Paths matching a shell pattern ("~" and wildcards), as khal's configuration allows.
QStringList matching(const QString &pattern)
{
    QStringList found;
    glob_t matches{};
    if (::glob(expandedHome(pattern).toLocal8Bit().constData(), GLOB_NOSORT | GLOB_BRACE, nullptr, &matches) == 0) {
        for (size_t i = 0; i < matches.gl_pathc; ++i) {
            found << QString::fromLocal8Bit(matches.gl_pathv[i]);
        }
    }
    globfree(&matches);
    return found;
}

QString unquoted(QString value)
{
    value = value.trimmed();
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front()) {
        value = value.mid(1, value.size() - 2);
    }
    return value;
}

QStringList configLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).split(u'\n');
}

// khal: every "path = …" of the [calendars] section (a folder, or a pattern for
// calendars of type "discover").
QStringList khalFolders(const QString &configHome)
{
    static const QRegularExpression section(QStringLiteral(R"(^\s*\[([^\[\]]+)\]\s*$)"));
    static const QRegularExpression pathLine(QStringLiteral(R"(^\s*path\s*=\s*(.+?)\s*$)"));
    QStringList folders;
    bool inCalendars = false;
    for (const QString &line : configLines(configHome + QStringLiteral("/khal/config"))) {
        if (const auto top = section.match(line); top.hasMatch()) {
            inCalendars = top.captured(1).trimmed() == u"calendars";
        } else if (const auto path = pathLine.match(line); inCalendars && path.hasMatch()) {
            folders << matching(unquoted(path.captured(1)));
        }
    }
    return folders;
}

// vdirsyncer: the path of every filesystem storage keeping .ics files.
QStringList vdirsyncerFolders(const QString &configHome)
{
    static const QRegularExpression section(QStringLiteral(R"(^\s*\[(.*)\]\s*$)"));
    static const QRegularExpression setting(QStringLiteral(R"(^\s*(\w+)\s*=\s*(.+?)\s*$)"));
    QStringList folders;
    QString type;
    QString path;
    QString extension;
    const auto finish = [&] {
        if (type == u"filesystem" && extension.compare(u".ics", Qt::CaseInsensitive) == 0 && !path.isEmpty()) {
            folders << expandedHome(path);
        }
        type.clear();
        path.clear();
        extension.clear();
    };
    for (const QString &line : configLines(configHome + QStringLiteral("/vdirsyncer/config"))) {
        if (section.match(line).hasMatch()) {
            finish();
        } else if (const auto pair = setting.match(line); pair.hasMatch()) {
            const QString key = pair.captured(1);
            const QString value = unquoted(pair.captured(2));
            if (key == u"type") {
                type = value;
            } else if (key == u"path") {
                path = value;
            } else if (key == u"fileext") {
                extension = value;
            }
        }
    }
    finish();
    return folders;
}

bool exists(const QString &path)
{
    struct stat info{};
    return ::stat(path.toLocal8Bit().constData(), &info) == 0 || errno != ENOENT;
}

QByteArray readFile(const QString &path, const std::stop_token &stop)
{
    // Non-blocking, so that a named pipe in a calendar folder cannot hold the open forever.
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        fail(errno, path);
    }
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } const closer{fd};
    struct stat info{};
    if (::fstat(fd, &info) != 0) {
        fail(errno, path);
    }
    if (S_ISDIR(info.st_mode)) {
        fail(EISDIR, path);
    }
    if (!S_ISREG(info.st_mode)) {
        throw notCalendar(path);
    }
    if (info.st_size > largestFile) {
        fail(EFBIG, path);
    }
    QByteArray text;
    char buffer[65536];
    for (;;) {
        CalendarSource::checkStop(stop);
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(errno, path);
        }
        if (count == 0) {
            break;
        }
        text.append(buffer, count);
        if (text.size() > largestFile) {
            fail(EFBIG, path);
        }
    }
    return text;
}

// How deep BEGIN/END lines nest, without parsing anything else.
int nesting(const QByteArray &text, const std::stop_token &stop)
{
    int depth = 0;
    int deepest = 0;
    qsizetype line = 0;
    for (qint64 count = 1; line < text.size(); ++count) {
        if (count % 65536 == 0) {
            CalendarSource::checkStop(stop);
        }
        qsizetype end = text.indexOf('\n', line);
        if (end < 0) {
            end = text.size();
        }
        const QByteArrayView view = QByteArrayView(text).sliced(line, end - line);
        if (view.size() >= 6 && view.first(6).compare("BEGIN:", Qt::CaseInsensitive) == 0) {
            deepest = std::max(deepest, ++depth);
        } else if (view.size() >= 4 && view.first(4).compare("END:", Qt::CaseInsensitive) == 0) {
            depth = std::max(depth - 1, 0);
        }
        line = end + 1;
    }
    return deepest;
}

bool isCalendarFile(const fs::directory_entry &entry)
{
    std::error_code ignored;
    const QString name = QString::fromStdString(entry.path().filename().string());
    return !name.startsWith(u'.') && name.endsWith(QStringLiteral(".ics"), Qt::CaseInsensitive) &&
           !entry.is_directory(ignored);
}

// The .ics files of a folder: directly inside it and in its visible subfolders.
QStringList calendarFiles(const QString &folder)
{
    QStringList files;
    const auto scan = [&files](const fs::path &path, bool descend, const auto &self) -> void {
        std::error_code error;
        fs::directory_iterator entries(path, error);
        if (error) {
            fail(error.value(), QString::fromStdString(path.string()));
        }
        for (const fs::directory_entry &entry : entries) {
            const std::string name = entry.path().filename().string();
            std::error_code ignored;
            if (isCalendarFile(entry)) {
                files << QString::fromStdString(entry.path().string());
            } else if (descend && !name.starts_with('.') && entry.is_directory(ignored)) {
                self(entry.path(), false, self);
            }
        }
    };
    scan(fs::path(folder.toStdString()), true, scan);
    files.sort();
    return files;
}

// --- iCalendar --------------------------------------------------------------------

struct ComponentFree
{
    void operator()(icalcomponent *component) const { icalcomponent_free(component); }
};
using Component = std::unique_ptr<icalcomponent, ComponentFree>;

// A time as written, with the zone it is read in; no zone means floating (local) time.
struct Stamp
{
    icaltimetype wall;
    icaltimezone *zone = nullptr;
};

icaltimezone *zoneFor(icalproperty *property, const icaltimetype &time, icalcomponent *calendar)
{
    if (icaltime_is_utc(time)) {
        return icaltimezone_get_utc_timezone();
    }
    if (time.is_date) {
        return nullptr;
    }
    icalparameter *parameter = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER);
    const char *tzid = parameter ? icalparameter_get_tzid(parameter) : nullptr;
    if (!tzid || !*tzid) {
        return nullptr;
    }
    if (calendar) {
        if (icaltimezone *own = icalcomponent_get_timezone(calendar, tzid)) {
            return own;
        }
    }
    if (icaltimezone *known = icaltimezone_get_builtin_timezone_from_tzid(tzid)) {
        return known;
    }
    // An unknown zone name is read as local time rather than losing the event.
    return icaltimezone_get_builtin_timezone(tzid);
}

qint64 wallOf(const icaltimetype &time)
{
    return Recurrence::wall({time.year, time.month, time.day, time.is_date ? 0 : time.hour,
                             time.is_date ? 0 : time.minute, time.is_date ? 0 : time.second});
}

// The instant of a time as written: in its zone, or for floating times and dates in
// the local one.
std::optional<qint64> secondsOf(const icaltimetype &wall, icaltimezone *zone)
{
    if (icaltime_is_null_time(wall)) {
        return std::nullopt;
    }
    const QDate date(wall.year, wall.month, wall.day);
    const QTime time = wall.is_date ? QTime(0, 0) : QTime(wall.hour, wall.minute, wall.second);
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    return LocalClock(wall.is_date ? nullptr : zone).instant(wallOf(wall));
}

std::optional<Stamp> stampOf(icalproperty *property, const icaltimetype &time, icalcomponent *calendar)
{
    if (!property || icaltime_is_null_time(time) || !icaltime_is_valid_time(time)) {
        return std::nullopt;
    }
    return Stamp{time, zoneFor(property, time, calendar)};
}

// Whole units of a wall-clock reading, rounded down also before 1970.
qint64 wallFloor(qint64 value, qint64 unit)
{
    return value >= 0 ? value / unit : -((-value + unit - 1) / unit);
}

// The occurrences a series leaves out: EXDATEs and the ones its RECURRENCE-ID
// overrides replace, as instants or, for whole-day values, as days of the wall clock.
struct Exclusions
{
    std::set<qint64> instants;
    std::set<qint64> days;

    static qint64 dayOf(qint64 wall) { return wallFloor(wall, 86400); }

    void add(const Stamp &stamp)
    {
        if (stamp.wall.is_date) {
            days.insert(dayOf(wallOf(stamp.wall)));
        } else if (const auto seconds = secondsOf(stamp.wall, stamp.zone)) {
            instants.insert(*seconds);
        }
    }
    bool excludes(qint64 seconds, qint64 wall) const
    {
        return instants.contains(seconds) || (!days.empty() && days.contains(dayOf(wall)));
    }
};

std::string uidOf(icalcomponent *event)
{
    const char *uid = icalcomponent_get_uid(event);
    return uid ? std::string(uid) : std::string();
}

class Reader final
{
public:
    Reader(qint64 from, qint64 to, const std::stop_token &stop) : m_from(from), m_to(to), m_stop(stop) {}

    void read(icalcomponent *calendar, const std::vector<icalcomponent *> &events)
    {
        std::map<std::string, Exclusions> replaced;
        std::map<std::string, std::vector<Future>> futures;
        for (icalcomponent *event : events) {
            icalproperty *id = icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY);
            if (!id) {
                continue;
            }
            const auto stamp = readStamp(id, icalproperty_get_recurrenceid(id), calendar);
            if (!stamp) {
                continue;
            }
            replaced[uidOf(event)].add(*stamp);
            icalparameter *range = icalproperty_get_first_parameter(id, ICAL_RANGE_PARAMETER);
            const auto from = secondsOf(stamp->wall, stamp->zone);
            if (range && icalparameter_get_range(range) == ICAL_RANGE_THISANDFUTURE && from) {
                futures[uidOf(event)].push_back({*from, event});
            }
        }
        for (auto &[uid, list] : futures) {
            std::sort(list.begin(), list.end(), [](const Future &a, const Future &b) { return a.from < b.from; });
        }
        static const std::vector<Future> none;
        for (icalcomponent *event : events) {
            CalendarSource::checkStop(m_stop);
            const bool override = icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY) != nullptr;
            const auto found = replaced.find(uidOf(event));
            const auto later = futures.find(uidOf(event));
            readEvent(calendar, event, override ? Exclusions() : found == replaced.end() ? Exclusions() : found->second,
                      !override, override || later == futures.end() ? none : later->second);
        }
    }

    std::vector<CalendarEvent> take() { return std::move(m_found); }

    // A time as written, or its zone, with that zone ready for use.
    std::optional<Stamp> readStamp(icalproperty *property, const icaltimetype &time, icalcomponent *calendar)
    {
        auto found = stampOf(property, time, calendar);
        if (found) {
            prime(found->zone);
        }
        return found;
    }
    icaltimezone *readZone(icalproperty *property, const icaltimetype &time, icalcomponent *calendar)
    {
        icaltimezone *found = zoneFor(property, time, calendar);
        prime(found);
        return found;
    }

    // Rules that needed more work than they were allowed, and the event of the first.
    int costly() const { return m_costly; }
    const std::string &firstCostly() const { return m_firstCostly; }

private:
    // An override with RANGE=THISANDFUTURE: from the occurrence it replaces on, the
    // series takes its title, status, length and change of start.
    struct Future
    {
        qint64 from; // the replaced occurrence
        icalcomponent *event;
    };

    // What a part of a series has in common, and the occurrences it keeps.
    struct Part
    {
        CalendarEvent base;
        std::optional<qint64> length;
        qint64 from; // the first occurrence of the series it takes
        qint64 shift; // wall seconds
        WindowOccurrences occurrences;
    };

    // The common fields of an event's occurrences and their length; none without a start.
    std::optional<std::pair<CalendarEvent, std::optional<qint64>>> common(icalcomponent *calendar, icalcomponent *event)
    {
        icalproperty *startProperty = icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY);
        const auto start = startProperty ? readStamp(startProperty, icalproperty_get_dtstart(startProperty), calendar)
                                         : std::nullopt;
        const auto startSeconds = start ? secondsOf(start->wall, start->zone) : std::nullopt;
        if (!startSeconds) {
            return std::nullopt;
        }
        CalendarEvent base;
        if (icalproperty *summary = icalcomponent_get_first_property(event, ICAL_SUMMARY_PROPERTY)) {
            const char *text = icalproperty_get_summary(summary);
            base.title = QString::fromUtf8(text ? text : "");
        }
        base.allDay = start->wall.is_date;
        base.cancelled = icalcomponent_get_status(event) == ICAL_STATUS_CANCELLED;
        base.start = QDateTime::fromSecsSinceEpoch(*startSeconds, Qt::UTC);
        return std::pair(std::move(base), lengthOf(calendar, event, *start, *startSeconds));
    }

    void readEvent(icalcomponent *calendar, icalcomponent *event, Exclusions excluded, bool recurring,
                   const std::vector<Future> &futures)
    {
        icalproperty *startProperty = icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY);
        const auto start = startProperty ? readStamp(startProperty, icalproperty_get_dtstart(startProperty), calendar)
                                         : std::nullopt;
        if (!start) {
            return;
        }
        const auto startSeconds = secondsOf(start->wall, start->zone);
        if (!startSeconds) {
            return;
        }
        auto own = common(calendar, event);
        if (!own) {
            return;
        }
        const std::optional<qint64> length = own->second;
        const auto endAfter = [&length](qint64 seconds) {
            return length ? std::optional<qint64>(seconds + *length) : std::nullopt;
        };
        // The series as it was, then each part an override changed from its occurrence on.
        LocalClock clock(start->zone);
        std::vector<Part> parts;
        parts.push_back({std::move(own->first), length, std::numeric_limits<qint64>::min(), 0,
                         WindowOccurrences(m_from, m_to, CalendarSource::mostPerEvent)});
        qint64 reach = 0;
        std::optional<qint64> longest = length;
        for (const Future &future : futures) {
            if (auto changed = common(calendar, future.event)) {
                const qint64 moved = changed->first.start.toSecsSinceEpoch();
                const qint64 shift = clock.wall(moved) - clock.wall(future.from);
                reach = std::max(reach, std::abs(shift));
                if (changed->second) {
                    longest = std::max(longest.value_or(0), *changed->second);
                }
                parts.push_back({std::move(changed->first), changed->second, future.from, shift,
                                 WindowOccurrences(m_from, m_to, CalendarSource::mostPerEvent)});
            }
        }
        // Occurrences are searched by their times before any change: a window wide enough
        // for the parts moved in or out of it, holding room for every part.
        WindowOccurrences searched(m_from - reach, m_to + reach, CalendarSource::mostPerEvent * parts.size());
        WindowOccurrences &guide = parts.size() == 1 ? parts.front().occurrences : searched;
        const auto offer = [&](qint64 seconds, qint64 wall, std::optional<qint64> end) {
            if (excluded.excludes(seconds, wall)) {
                return;
            }
            size_t index = 0;
            while (index + 1 < parts.size() && parts[index + 1].from <= seconds) {
                ++index;
            }
            Part &part = parts[index];
            if (index == 0) {
                part.occurrences.offer(seconds, end);
            } else {
                const qint64 moved = clock.instant(wall + part.shift);
                const std::optional<qint64> span = part.length ? part.length : end ? std::optional(*end - seconds)
                                                                                    : std::nullopt;
                part.occurrences.offer(moved, span ? std::optional(moved + *span) : std::nullopt);
            }
            if (&guide != &parts.front().occurrences) {
                guide.offer(seconds, end);
            }
        };
        int properties = 0;
        const auto pace = [&] {
            if (++properties % 256 == 0) {
                CalendarSource::checkStop(m_stop);
            }
        };
        if (recurring) {
            for (icalproperty *exdate = icalcomponent_get_first_property(event, ICAL_EXDATE_PROPERTY); exdate;
                 exdate = icalcomponent_get_next_property(event, ICAL_EXDATE_PROPERTY)) {
                pace();
                if (const auto stamp = readStamp(exdate, icalproperty_get_exdate(exdate), calendar)) {
                    excluded.add(*stamp);
                }
            }
        }
        // The start itself is always the first occurrence, whether or not the rule matches it.
        offer(*startSeconds, wallOf(start->wall), endAfter(*startSeconds));
        if (recurring) {
            // Read ahead: looking a property up restarts the walk over the event's properties.
            const std::string uid = uidOf(event);
            for (icalproperty *rule = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY); rule;
                 rule = icalcomponent_get_next_property(event, ICAL_RRULE_PROPERTY)) {
                pace();
                if (auto parsed = Recurrence::from(icalproperty_get_rrule(rule))) {
                    if (!expand(std::move(*parsed), *start, reach > 0 ? longest : length, guide, reach,
                                [&](qint64 seconds, qint64 wall) { offer(seconds, wall, endAfter(seconds)); })) {
                        if (m_costly++ == 0) {
                            m_firstCostly = uid;
                        }
                    }
                }
            }
            for (icalproperty *rdate = icalcomponent_get_first_property(event, ICAL_RDATE_PROPERTY); rdate;
                 rdate = icalcomponent_get_next_property(event, ICAL_RDATE_PROPERTY)) {
                pace();
                const icaldatetimeperiodtype value = icalproperty_get_rdate(rdate);
                const bool period = !icaltime_is_null_time(value.period.start);
                const auto stamp = readStamp(rdate, period ? value.period.start : value.time, calendar);
                const auto seconds = stamp ? secondsOf(stamp->wall, stamp->zone) : std::nullopt;
                if (!seconds) {
                    continue;
                }
                std::optional<qint64> end = endAfter(*seconds);
                if (period && !icaltime_is_null_time(value.period.end)) {
                    end = secondsOf(value.period.end, readZone(rdate, value.period.end, calendar));
                } else if (period && !icaldurationtype_is_null_duration(value.period.duration)) {
                    end = *seconds + icaldurationtype_as_int(value.period.duration);
                }
                offer(*seconds, wallOf(stamp->wall), end);
            }
        }
        for (const Part &part : parts) {
            for (const auto &[seconds, end] : part.occurrences.take()) {
                CalendarEvent occurrence = part.base;
                occurrence.start = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
                if (end) {
                    occurrence.end = QDateTime::fromSecsSinceEpoch(*end, Qt::UTC);
                }
                m_found.push_back(std::move(occurrence));
            }
        }
    }

    // Seconds from start to end: DTEND, else DURATION, else one day for a whole-day event.
    std::optional<qint64> lengthOf(icalcomponent *calendar, icalcomponent *event, const Stamp &start, qint64 startSeconds)
    {
        if (icalproperty *endProperty = icalcomponent_get_first_property(event, ICAL_DTEND_PROPERTY)) {
            const auto end = readStamp(endProperty, icalproperty_get_dtend(endProperty), calendar);
            const auto seconds = end ? secondsOf(end->wall, end->zone) : std::nullopt;
            return seconds ? std::optional<qint64>(*seconds - startSeconds) : std::nullopt;
        }
        if (icalproperty *duration = icalcomponent_get_first_property(event, ICAL_DURATION_PROPERTY)) {
            return icaldurationtype_as_int(icalproperty_get_duration(duration));
        }
        if (start.wall.is_date) {
            return 86400;
        }
        return std::nullopt;
    }

    // Offers the rule's occurrences that may be kept: those under way at the window's
    // start, searched backwards from it in growing steps, then those to come, until no
    // later one could be kept. The rule is walked in the zone's wall-clock time; near a
    // change of the zone's offset, wall order and time order differ by up to the change.
    // False when the rule needed more work than it was allowed.
    template <typename Offer>
    bool expand(Recurrence::Rule &&parsed, const Stamp &start, std::optional<qint64> length,
                const WindowOccurrences &occurrences, qint64 reach, const Offer &offer)
    {
        const qint64 windowFrom = m_from - reach;
        const qint64 windowTo = m_to + reach;
        constexpr qint64 day = 86400;
        LocalClock clock(start.zone);
        const qint64 first = wallOf(start.wall);
        Recurrence recurrence(std::move(parsed), first, start.wall.is_date, m_stop,
                              std::min(Recurrence::defaultBudget, std::max<qint64>(m_workLeft, 0)));
        const Recurrence::Rule &rule = recurrence.rule();
        const struct Spent
        {
            qint64 &left;
            const Recurrence &recurrence;
            ~Spent() { left -= recurrence.work(); }
        } spent{m_workLeft, recurrence};
        const qint64 before = clock.offset(windowFrom - 2 * day);
        const qint64 after = clock.offset(windowTo + 2 * day);
        const qint64 slack = before == after ? 0 : std::abs(before - after) + 3600;
        const qint64 wallFrom = clock.wall(windowFrom);
        qint64 wallTo = clock.wall(windowTo) + slack + 1;
        if (rule.until) {
            switch (rule.until->kind) {
            case Recurrence::Until::Kind::Wall: wallTo = std::min(wallTo, rule.until->value + 1); break;
            case Recurrence::Until::Kind::Instant:
                wallTo = std::min(wallTo, clock.wall(rule.until->value) + slack + 1);
                break;
            case Recurrence::Until::Kind::Date: wallTo = std::min(wallTo, rule.until->value + day); break;
            }
        }
        if (!recurrence.settle(wallTo)) {
            return false;
        }
        const auto take = [&](qint64 wall) {
            const qint64 seconds = clock.instant(wall);
            if (!rule.until || rule.until->kind != Recurrence::Until::Kind::Instant || seconds <= rule.until->value) {
                offer(seconds, wall);
            }
            return seconds;
        };
        const qint64 span = std::max<qint64>(length.value_or(0), 0);
        const qint64 lowest = std::max(span > 0 ? clock.wall(windowFrom - span) - slack - 1 : wallFrom - slack, first);
        const qint64 toCome = std::max(wallFrom - slack, first);
        // A rule with few occurrences in all of that is searched in one go.
        const qint64 period = Recurrence::periodSeconds(rule);
        if (((wallTo - lowest) / period + 1) * recurrence.density() <= 64) {
            return recurrence.visit(lowest, wallTo, [&](qint64 wall) {
                take(wall);
                return true;
            });
        }
        if (span > 0) {
            qint64 end = std::min(wallFrom + slack + 1, wallTo);
            // The first step spans room for about sixteen occurrences, so that a common
            // series needs one.
            for (qint64 step = std::max<qint64>(16 * period / recurrence.density(), 1); end > lowest;
                 step = std::min<qint64>(step * 2, qint64{1} << 40)) {
                const qint64 begin = std::max(end - step, lowest);
                if (!recurrence.visit(begin, end, [&](qint64 wall) {
                        take(wall);
                        return true;
                    })) {
                    return false;
                }
                if (occurrences.before(clock.instant(begin) + slack)) {
                    break;
                }
                end = begin;
            }
        }
        return recurrence.visit(toCome, wallTo, [&](qint64 wall) { return !occurrences.beyond(take(wall) - slack); });
    }

    // libical works out all of a zone's changes at its first use, up to the year asked
    // about, and again for a later year. Asking once about the last year a clock ever
    // asks about does that work here, between checks for a stop, and only once.
    void prime(icaltimezone *zone)
    {
        if (!zone || zone == icaltimezone_get_utc_timezone() || !m_primed.insert(zone).second) {
            return;
        }
        CalendarSource::checkStop(m_stop);
        static const qint64 last = Recurrence::wall({LocalClock::lastYear, 12, 31, 0, 0, 0});
        LocalClock(zone).offset(last);
        CalendarSource::checkStop(m_stop);
    }

    qint64 m_from;
    qint64 m_to;
    const std::stop_token &m_stop;
    std::set<icaltimezone *> m_primed;
    // Work left for all the rules of one file, so that many costly rules in one small
    // file still cost a bounded amount; rules past it yield only their first occurrence.
    qint64 m_workLeft = 40 * Recurrence::defaultBudget;
    int m_costly = 0;
    std::string m_firstCostly;
    std::vector<CalendarEvent> m_found;
};

struct ParserFree
{
    void operator()(icalparser *parser) const { icalparser_free(parser); }
};

// The text handed to libical's parser a line at a time, as fgets would.
struct Lines
{
    const char *at;
    const char *end;

    static char *next(char *buffer, size_t size, void *data)
    {
        auto *lines = static_cast<Lines *>(data);
        if (lines->at == lines->end || size < 2) {
            return nullptr;
        }
        const size_t left = static_cast<size_t>(lines->end - lines->at);
        const char *newline = static_cast<const char *>(std::memchr(lines->at, '\n', std::min(left, size - 1)));
        const size_t length = newline ? static_cast<size_t>(newline - lines->at) + 1 : std::min(left, size - 1);
        std::memcpy(buffer, lines->at, length);
        buffer[length] = '\0';
        lines->at += length;
        return buffer;
    }
};

std::vector<icalcomponent *> childEvents(icalcomponent *calendar)
{
    std::vector<icalcomponent *> events;
    for (icalcomponent *event = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); event;
         event = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
        events.push_back(event);
    }
    return events;
}

} // namespace

IcsCalendar::IcsCalendar() = default;

IcsCalendar::IcsCalendar(QStringList locations) : m_locations(std::move(locations)) {}

QString IcsCalendar::foldersKey()
{
    return QStringLiteral("calendarFolders");
}

QStringList IcsCalendar::standardLocations()
{
    const QString dataHome = environmentFolder("XDG_DATA_HOME", QStringLiteral("/.local/share"));
    const QString configHome = environmentFolder("XDG_CONFIG_HOME", QStringLiteral("/.config"));
    QStringList found = matching(dataHome + QStringLiteral("/evolution/calendar/*/calendar.ics"));
    found << khalFolders(configHome) << vdirsyncerFolders(configHome);
    QStringList locations;
    for (const QString &path : std::as_const(found)) {
        if (!locations.contains(path) && exists(path)) {
            locations << path;
        }
    }
    const QSettings settings(QStringLiteral("Tovask"), QStringLiteral("Tovask"));
    for (const QString &path : settings.value(foldersKey()).toStringList()) {
        const QString expanded = expandedHome(path.trimmed());
        if (!expanded.isEmpty() && !locations.contains(expanded)) {
            locations << expanded;
        }
    }
    return locations;
}

std::optional<std::vector<CalendarEvent>> IcsCalendar::events(const QDateTime &from, const QDateTime &to,
                                                              std::stop_token stop) const
{
    auto found = read(from, to, std::move(stop));
    if (!found) {
        return std::nullopt;
    }
    return std::move(found->events);
}

std::optional<CalendarSource::Reading> IcsCalendar::read(const QDateTime &from, const QDateTime &to,
                                                         std::stop_token stop) const
{
    checkStop(stop);
    const QStringList locations = m_locations ? *m_locations : standardLocations();
    if (locations.isEmpty()) {
        return std::nullopt;
    }
    checkStop(stop);
    // One calendar that cannot be read does not hide the others: its failure is kept,
    // and thrown only when nothing could be read at all.
    Reading reading;
    std::exception_ptr first;
    bool any = false;
    const auto attempt = [&](const QString &path, const auto &work) {
        try {
            work();
        } catch (const std::system_error &error) {
            if (error.code() == std::errc::operation_canceled) {
                throw;
            }
            first = first ? first : std::current_exception();
            reading.unreadable << QStringLiteral("“%1” could not be read: %2.")
                                      .arg(path, QString::fromStdString(error.code().message()));
        } catch (const std::exception &error) {
            first = first ? first : std::current_exception();
            reading.unreadable << QString::fromUtf8(error.what());
        }
    };
    for (const QString &location : locations) {
        attempt(location, [&] {
            struct stat info{};
            if (::stat(location.toLocal8Bit().constData(), &info) != 0) {
                fail(errno, location);
            }
            const QStringList files = S_ISDIR(info.st_mode) ? calendarFiles(location) : QStringList{location};
            for (const QString &file : files) {
                checkStop(stop);
                attempt(file, [&] {
                    auto found = parse(readFile(file, stop), from, to, file, stop);
                    reading.events.insert(reading.events.end(), std::make_move_iterator(found.begin()),
                                          std::make_move_iterator(found.end()));
                    any = true;
                });
            }
        });
    }
    if (first && !any) {
        std::rethrow_exception(first);
    }
    return reading;
}

std::vector<CalendarEvent> IcsCalendar::parse(const QByteArray &text, const QDateTime &from, const QDateTime &to,
                                              const QString &origin, const std::stop_token &stop)
{
    // libical aborts the process on some errors unless told otherwise.
    static std::once_flag quiet;
    std::call_once(quiet, [] { icalerror_set_errors_are_fatal(0); });

    if (text.trimmed().isEmpty()) {
        return {};
    }
    const auto unreadable = [&origin]() { return notCalendar(origin); };
    if (text.contains('\0') || nesting(text, stop) > deepestNesting) {
        throw unreadable();
    }
    // Fed line by line rather than in one call, so that a stop request is seen while a
    // large file is parsed; each calendar is read as soon as it is complete.
    const std::unique_ptr<icalparser, ParserFree> parser(icalparser_new());
    Lines lines{text.constData(), text.constData() + text.size()};
    icalparser_set_gen_data(parser.get(), &lines);
    Reader reader(from.toSecsSinceEpoch(), to.toSecsSinceEpoch(), stop);
    int components = 0;
    int readable = 0;
    long zoneChanges = 0;
    for (qint64 count = 0;; ++count) {
        if (count % 1024 == 0) {
            CalendarSource::checkStop(stop);
        }
        char *line = icalparser_get_line(parser.get(), &Lines::next);
        Component component(icalparser_add_line(parser.get(), line));
        if (line) {
            icalmemory_free_buffer(line);
        }
        if (component) {
            ++components;
            switch (icalcomponent_isa(component.get())) {
            case ICAL_VCALENDAR_COMPONENT:
                ++readable;
                CalendarZones::vet(component.get(), origin, zoneChanges);
                reader.read(component.get(), childEvents(component.get()));
                break;
            case ICAL_VEVENT_COMPONENT:
                ++readable;
                reader.read(nullptr, {component.get()});
                break;
            default:
                break;
            }
        }
        if (!line) {
            break;
        }
    }
    // A file holding one thing that is not a calendar is not a calendar file.
    if (components == 0 || (components == 1 && readable == 0)) {
        throw unreadable();
    }
    if (reader.costly() > 0) {
        qCWarning(calendarLog).noquote()
            << reader.costly() << "recurrence rules in" << origin
            << "need more work than allowed and are left out, the first of the event with UID"
            << QString::fromStdString(reader.firstCostly());
    }
    return reader.take();
}
