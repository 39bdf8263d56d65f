#include "meeting.h"

#include "meetings/linkdetector.h"
#include "platform/calendarsource.h"

#include <QHash>
#include <QRegularExpression>

#include <unicode/uchar.h>

#include <algorithm>
#include <tuple>

namespace {

constexpr qint64 day = 86400;
constexpr size_t mostSuggestions = 12;
// A source keeps at most this many occurrences of each event; no fewer than can be shown.
static_assert(CalendarSource::mostPerEvent >= mostSuggestions);
constexpr qsizetype longestTitle = 240;

bool isControl(char32_t c)
{
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
}

} // namespace

std::optional<std::vector<Meeting>> Meeting::load(const CalendarSource &source, const std::stop_token &stop,
                                                  const QDateTime &now)
{
    CalendarSource::checkStop(stop);
    const auto events = source.events(now, now.addSecs(day), stop);
    if (!events) {
        return std::nullopt;
    }
    CalendarSource::checkStop(stop);
    std::vector<Meeting> meetings;
    // The occurrences of a series share their title, which is cleaned once.
    QHash<QString, QString> cleaned;
    for (const CalendarEvent &event : *events) {
        if (event.allDay || event.cancelled || !event.start.isValid() || !event.end || !event.end->isValid()) {
            continue;
        }
        const QString title = event.title.value_or(QString());
        auto known = cleaned.constFind(title);
        if (known == cleaned.constEnd()) {
            known = cleaned.insert(title, name(title));
        }
        meetings.push_back({*known, event.start, *event.end});
    }
    return suggestions(std::move(meetings), now);
}

std::vector<Meeting> Meeting::suggestions(std::vector<Meeting> meetings, const QDateTime &now)
{
    // Each meeting's times read once, as milliseconds, rather than in every comparison.
    struct Keyed
    {
        qint64 start;
        qint64 end;
        const Meeting *meeting;
    };
    const qint64 present = now.toMSecsSinceEpoch();
    const qint64 limit = present + day * 1000;
    std::vector<Keyed> kept;
    kept.reserve(meetings.size());
    for (const Meeting &meeting : meetings) {
        const Keyed keyed{meeting.start.toMSecsSinceEpoch(), meeting.end.toMSecsSinceEpoch(), &meeting};
        if (!meeting.title.isEmpty() && keyed.start < keyed.end && keyed.end > present && keyed.start < limit) {
            kept.push_back(keyed);
        }
    }
    // Started meetings (latest start first) ahead of those to come (soonest first); then
    // the earlier end, then the title. A total order, so equal meetings end up adjacent.
    const auto key = [present](const Keyed &keyed) {
        const bool started = keyed.start <= present;
        return std::tuple(started ? 0 : 1, started ? -keyed.start : keyed.start, keyed.end,
                          std::cref(keyed.meeting->title));
    };
    std::sort(kept.begin(), kept.end(), [&key](const Keyed &a, const Keyed &b) { return key(a) < key(b); });
    std::vector<Meeting> suggested;
    for (const Keyed &keyed : kept) {
        if (suggested.size() == mostSuggestions) {
            break;
        }
        if (suggested.empty() || !(suggested.back() == *keyed.meeting)) {
            suggested.push_back(*keyed.meeting);
        }
    }
    return suggested;
}

QString Meeting::name(const QString &title)
{
    QString text;
    text.reserve(title.size());
    for (qsizetype i = 0; i < title.size(); ++i) {
        const QChar unit = title.at(i);
        if (unit.isHighSurrogate() && i + 1 < title.size() && title.at(i + 1).isLowSurrogate()) {
            const char32_t c = QChar::surrogateToUcs4(unit, title.at(i + 1));
            text.append(isControl(c) ? QStringView(u" ") : QStringView(title).sliced(i, 2));
            ++i;
        } else if (unit.isSurrogate()) {
            text.append(QChar::ReplacementCharacter);
        } else {
            text.append(isControl(unit.unicode()) ? QChar(u' ') : unit);
        }
    }

    static const QRegularExpression schemed(QStringLiteral(R"((?i)(?:[a-z][a-z0-9+.-]*://|www\.|mailto:)[^\s]+)"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    text.replace(schemed, QStringLiteral(" "));

    const auto links = LinkDetector::find(text);
    for (auto link = links.rbegin(); link != links.rend(); ++link) {
        text.replace(link->first, link->second, u' ');
    }

    static const QRegularExpression spaces(QStringLiteral(R"(\s+)"), QRegularExpression::UseUnicodePropertiesOption);
    const QStringList words = text.split(spaces, Qt::SkipEmptyParts);
    text = words.join(u' ');

    qsizetype scalars = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (scalars == longestTitle) {
            text.truncate(i);
            break;
        }
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
        }
        ++scalars;
    }
    return text;
}

size_t qHash(const Meeting &meeting, size_t seed) noexcept
{
    return qHashMulti(seed, meeting.title, meeting.start, meeting.end);
}
