#include "meeting.h"

#include "meetings/linkdetector.h"
#include "platform/calendarsource.h"

#include <QHash>
#include <QRegularExpression>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <memory>
#include <tuple>

namespace {

constexpr qint64 day = 86400;
constexpr size_t mostSuggestions = 12;
// A source keeps at most this many occurrences of each event; no fewer than can be shown.
static_assert(CalendarSource::mostPerEvent >= mostSuggestions);
constexpr qsizetype longestTitle = 240;

// What one user-perceived character of a title is to the cleaning.
enum class Piece {
    Text,
    // A control character, a line or paragraph separator or a zero-width space: the
    // words on either side are separate.
    Break,
    // Invisible formatting standing alone (a soft hyphen, a direction mark, a word
    // joiner): kept inside a word, dropped at a word's edge.
    Format,
};

Piece pieceOf(const QString &text, qsizetype start, qsizetype end)
{
    const char32_t first = text.at(start).isHighSurrogate() && start + 1 < end
                               ? QChar::surrogateToUcs4(text.at(start), text.at(start + 1))
                               : text.at(start).unicode();
    const auto type = u_charType(static_cast<UChar32>(first));
    if (type == U_CONTROL_CHAR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR || first == 0x200B) {
        return Piece::Break;
    }
    // Joiners and tags belong to the character before them, so only a format character
    // that is a character of its own is formatting alone.
    const qsizetype units = first > 0xFFFF ? 2 : 1;
    return type == U_FORMAT_CHAR && end - start == units ? Piece::Format : Piece::Text;
}

// The title with its characters whole: line breaks, tabs and other controls become
// spaces, invisible formatting at the edges of words goes, and everything inside a
// character (joined emoji, ZWNJ in Persian, conjuncts) stays as it is.
QString withoutControls(const QString &title)
{
    QString valid;
    valid.reserve(title.size());
    for (qsizetype i = 0; i < title.size(); ++i) {
        const QChar unit = title.at(i);
        if (unit.isHighSurrogate() && i + 1 < title.size() && title.at(i + 1).isLowSurrogate()) {
            valid.append(unit).append(title.at(++i));
        } else {
            valid.append(unit.isSurrogate() ? QChar(QChar::ReplacementCharacter) : unit);
        }
    }
    thread_local const std::unique_ptr<icu::BreakIterator> characters = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> iterator(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(iterator) : nullptr;
    }();
    struct Cut
    {
        qsizetype start, end;
        Piece piece;
    };
    std::vector<Cut> cuts;
    if (characters) {
        const icu::UnicodeString view(false, reinterpret_cast<const UChar *>(valid.utf16()),
                                      static_cast<int32_t>(valid.size()));
        characters->setText(view);
        for (int32_t start = characters->first(), end = characters->next(); end != icu::BreakIterator::DONE;
             start = end, end = characters->next()) {
            cuts.push_back({start, end, pieceOf(valid, start, end)});
        }
        // The iterator keeps a reference to its text, which must not outlive this call.
        static const icu::UnicodeString nothing;
        characters->setText(nothing);
    } else {
        for (qsizetype i = 0; i < valid.size(); ++i) {
            const qsizetype end = valid.at(i).isHighSurrogate() && i + 1 < valid.size() ? i + 2 : i + 1;
            cuts.push_back({i, end, pieceOf(valid, i, end)});
            i = end - 1;
        }
    }
    const auto edge = [&](size_t index, int step) {
        for (auto i = static_cast<std::ptrdiff_t>(index) + step; i >= 0 && i < static_cast<std::ptrdiff_t>(cuts.size());
             i += step) {
            const Cut &cut = cuts[static_cast<size_t>(i)];
            if (cut.piece == Piece::Break) {
                return true;
            }
            if (cut.piece == Piece::Text) {
                return valid.at(cut.start).isSpace();
            }
        }
        return true;
    };
    QString text;
    text.reserve(valid.size());
    for (size_t i = 0; i < cuts.size(); ++i) {
        const Cut &cut = cuts[i];
        if (cut.piece == Piece::Break) {
            text.append(u' ');
        } else if (cut.piece == Piece::Text || !(edge(i, -1) || edge(i, 1))) {
            text.append(QStringView(valid).sliced(cut.start, cut.end - cut.start));
        }
    }
    return text;
}

} // namespace

std::optional<std::vector<Meeting>> Meeting::load(const CalendarSource &source, const std::stop_token &stop,
                                                  const QDateTime &now, QStringList *unreadable)
{
    CalendarSource::checkStop(stop);
    const auto reading = source.read(now, now.addSecs(day), stop);
    if (!reading) {
        return std::nullopt;
    }
    if (unreadable) {
        *unreadable = reading->unreadable;
    }
    CalendarSource::checkStop(stop);
    std::vector<Meeting> meetings;
    // The occurrences of a series share their title, which is cleaned once.
    QHash<QString, QString> cleaned;
    for (const CalendarEvent &event : reading->events) {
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
    QString text = withoutControls(title);
    for (const auto &links : {&LinkDetector::schemed, &LinkDetector::find}) {
        const auto found = links(text);
        for (auto link = found.rbegin(); link != found.rend(); ++link) {
            text.replace(link->first, link->second, u' ');
        }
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
