// Suggestions and title cleaning: the pure rules, with a fixed "now".
#include "meetings/meeting.h"
#include "printing.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <initializer_list>

using namespace Qt::StringLiterals;

namespace {

const QDateTime now = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);

struct Planned
{
    const char *title;
    qint64 start; // seconds from now
    qint64 end;
};

std::vector<Meeting> meetings(const std::vector<Planned> &planned)
{
    std::vector<Meeting> list;
    for (const Planned &entry : planned) {
        list.push_back({Meeting::name(QString::fromUtf8(entry.title)), now.addSecs(entry.start), now.addSecs(entry.end)});
    }
    return list;
}

QStringList titles(const std::vector<Meeting> &list)
{
    QStringList result;
    for (const Meeting &meeting : list) {
        result << meeting.title;
    }
    return result;
}

struct SuggestionCase
{
    const char *what;
    std::vector<Planned> given;
    QStringList expected;
};

TEST(MeetingSuggestions, FiltersOrdersAndDeduplicates)
{
    const std::vector<SuggestionCase> cases = {
        {"in progress before upcoming", {{"Soon", 60, 120}, {"Running", -5, 600}}, {u"Running"_s, u"Soon"_s}},
        {"latest started first", {{"Older", -80, 600}, {"Newer", -5, 600}}, {u"Newer"_s, u"Older"_s}},
        {"upcoming soonest first", {{"Later", 900, 1000}, {"Sooner", 300, 1000}}, {u"Sooner"_s, u"Later"_s}},
        {"starting exactly now counts as started", {{"Upcoming", 1, 100}, {"Exactly", 0, 100}, {"Before", -10, 100}},
         {u"Exactly"_s, u"Before"_s, u"Upcoming"_s}},
        {"same start, earlier end first", {{"Long", 60, 600}, {"Short", 60, 120}}, {u"Short"_s, u"Long"_s}},
        {"same times sort by title", {{"beta", 60, 120}, {"Alpha", 60, 120}, {"alpha", 60, 120}},
         {u"Alpha"_s, u"alpha"_s, u"beta"_s}},
        {"same event in two calendars listed once", {{"Same", 60, 120}, {"Same", 60, 120}}, {u"Same"_s}},
        {"same title at other times kept", {{"Same", 60, 120}, {"Same", 60, 180}}, {u"Same"_s, u"Same"_s}},
        {"ended exactly now dropped", {{"Ended", -60, 0}, {"Ending", -60, 1}}, {u"Ending"_s}},
        {"starting exactly in 24 hours dropped", {{"Tomorrow", 86400, 86500}, {"Almost", 86399, 86500}},
         {u"Almost"_s}},
        {"empty or reversed times dropped", {{"Empty", 60, 60}, {"Reversed", 120, 60}}, {}},
        {"web address alone dropped", {{"https://example.com/room", 60, 120}, {"Kept", 60, 120}}, {u"Kept"_s}},
        {"blank title dropped", {{" \t\n", 60, 120}}, {}},
    };
    for (const SuggestionCase &test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(titles(Meeting::suggestions(meetings(test.given), now)), test.expected);
    }
}

TEST(MeetingSuggestions, KeepsTheFirstTwelve)
{
    std::vector<Planned> planned;
    std::vector<std::string> names;
    for (int i = 0; i < 15; ++i) {
        names.push_back("Meeting " + std::to_string(i));
    }
    // Planned in reverse so that only ordering decides which twelve survive.
    for (int i = 14; i >= 0; --i) {
        planned.push_back({names[i].c_str(), 60 + 60 * i, 7200});
    }
    QStringList expected;
    for (int i = 0; i < 12; ++i) {
        expected << QString::fromStdString(names[i]);
    }
    EXPECT_EQ(titles(Meeting::suggestions(meetings(planned), now)), expected);
}

// A title and what cleaning makes of it.
struct Named
{
    QString given;
    QString expected;
};

void expectNames(std::initializer_list<Named> cases)
{
    for (const Named &test : cases) {
        SCOPED_TRACE(test.given.toStdString());
        EXPECT_EQ(Meeting::name(test.given), test.expected);
    }
}

TEST(MeetingName, CleansTitles)
{
    const QString as300(300, u'a');
    const QString as239(239, u'a');
    expectNames({
        {u"Design\nreview https://example.com/path"_s, u"Design review"_s},
        {u"  \t\n"_s, QString()},
        {as300, QString(240, u'a')},
        {u"https://zoom.us/j/123?pwd=abc"_s, QString()},
        {u"Sync WWW.Example.com/abc then lunch"_s, u"Sync then lunch"_s},
        {u"Call mailto:ana@example.org"_s, u"Call"_s},
        {u"Standup meet.google.com/abc-defg-hij"_s, u"Standup"_s},
        {u"1:1 with ana.lee@example.org, weekly"_s, u"1:1 with , weekly"_s},
        {u"Planning example.com:8080/board today"_s, u"Planning today"_s},
        {u"Notes at docs.example.io."_s, u"Notes at ."_s},
        {u"Roadmap v2.draft and report.txt"_s, u"Roadmap v2.draft and report.txt"_s},
        {u"Tab\tand\r\nbreaks\u0085here"_s, u"Tab and breaks here"_s},
        {u"Zero\u200Bwidth"_s, u"Zero width"_s},
        {u"Wide\u00A0\u3000 gaps  "_s, u"Wide gaps"_s},
        // The limit counts scalars: the skin-tone modifier after the 240th is cut off.
        {as239 + u"\U0001F44D\U0001F3FD"_s, as239 + u"\U0001F44D"_s},
        {u"Überprüfung Ärger"_s, u"Überprüfung Ärger"_s},
    });
}

TEST(MeetingName, RemovesLinksInAnyScriptWholeOrNotAtAll)
{
    expectNames({
        {u"Sync with jürgen@example.de"_s, u"Sync with"_s},
        {u"Visit münchen.de"_s, u"Visit"_s},
        {u"Mail josé.garcía@example.es now"_s, u"Mail now"_s},
        {u"Join aka.ms/JoinTeamsMeeting"_s, u"Join"_s},
        {u"Survey forms.gle/abc123 today"_s, u"Survey today"_s},
        {u"Straße.de Termin"_s, u"Termin"_s},
        {u"MÜNCHEN.DE Termin"_s, u"Termin"_s},
        {u"Встреча пример.рф/зал-2"_s, u"Встреча"_s},
        {u"Call 王@例子.中国 today"_s, u"Call today"_s},
        {u"Room xn--80ak6aa92e.com"_s, u"Room"_s},
        // Not links: no top-level domain, or one that is not delegated.
        {u"Release v2.0, 3.5 and e.g. Mr.Smith at 10.30"_s, u"Release v2.0, 3.5 and e.g. Mr.Smith at 10.30"_s},
        {u"Check naïve.example.notreal"_s, u"Check naïve.example.notreal"_s},
        {u"Notes for café.smith"_s, u"Notes for café.smith"_s},
    });
}

// A name without a scheme is a link only in a well-known link shape; names of files
// and products whose last part happens to be a top-level domain stay.
TEST(MeetingName, KeepsNamesThatOnlyLookLikeDomains)
{
    expectNames({
        // kept: one dot, no path, port or @, an ASCII name that is not a lower-case
        // .com/.org/.net/.edu/.gov nor a meeting service
        {u"README.md walkthrough"_s, u"README.md walkthrough"_s},
        {u"Review main.py changes"_s, u"Review main.py changes"_s},
        {u"Discuss deploy.sh script"_s, u"Discuss deploy.sh script"_s},
        {u"Chat about ASP.NET migration"_s, u"Chat about ASP.NET migration"_s},
        {u"Socket.IO demo"_s, u"Socket.IO demo"_s},
        {u"Standup Team.Berlin"_s, u"Standup Team.Berlin"_s},
        {u"node.js and v2.0 at 10.30"_s, u"node.js and v2.0 at 10.30"_s},
        // links: a path, a port, two dots, another script, its ASCII form, a generic
        // top-level domain in lower case, a meeting service, an e-mail address
        {u"Shop bücher.de/x today"_s, u"Shop today"_s},
        {u"Read docs.md/intro first"_s, u"Read first"_s},
        {u"Board example.io:8080 now"_s, u"Board now"_s},
        {u"Join meet.example.io now"_s, u"Join now"_s},
        {u"Встреча пример.рф"_s, u"Встреча"_s},
        {u"Room xn--80ak6aa92e.com"_s, u"Room"_s},
        {u"Sync example.com now"_s, u"Sync now"_s},
        {u"Call zoom.us now"_s, u"Call now"_s},
        {u"Mail ana@example.md now"_s, u"Mail now"_s},
    });
}

// Characters made of several code points stay whole; only controls and invisible
// formatting at a word's edge go.
TEST(MeetingName, KeepsCharactersWhole)
{
    expectNames({
        {u"Pairing 👩\u200D💻 session"_s, u"Pairing 👩\u200D💻 session"_s},
        {u"👨\u200D👩\u200D👧 picnic"_s, u"👨\u200D👩\u200D👧 picnic"_s},
        {u"🏴\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F match"_s,
         u"🏴\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F match"_s},
        {u"🇩🇪 Team"_s, u"🇩🇪 Team"_s},
        {u"جلسه\u200Cی هفتگی"_s, u"جلسه\u200Cی هفتگی"_s},
        {u"क्\u200Dष बैठक"_s, u"क्\u200Dष बैठक"_s},
        {u"Staats\u00ADanwalt"_s, u"Staats\u00ADanwalt"_s},
        {u"\u200EPlanning\u00AD \u2060review\uFEFF"_s, u"Planning review"_s},
        {u"\u200DStandup"_s, u"Standup"_s},
        {u"Tab\tand\u2028line"_s, u"Tab and line"_s},
    });
}

// A link ends where the script changes or a full-width or closing mark comes, and the
// brackets or quotes that held only the link go with it.
TEST(MeetingName, RemovesLinksWithTheirBracketsAndNothingAround)
{
    expectNames({
        {u"会議はexample.comで"_s, u"会議は で"_s},
        {u"定例会議 https://example.com/会議）です"_s, u"定例会議 ）です"_s},
        {u"打ち合わせhttps://zoom.us/j/1です"_s, u"打ち合わせ です"_s},
        {u"Tokyo https://example.org/wiki/東京 tour"_s, u"Tokyo tour"_s},
        {u"資料はhttps://example.comへ"_s, u"資料は へ"_s},
        {u"Standup (https://zoom.us/j/1?pwd=x)"_s, u"Standup"_s},
        {u"Standup [https://zoom.us/j/1] daily"_s, u"Standup daily"_s},
        {u"Standup ‹https://zoom.us/j/1›"_s, u"Standup"_s},
        {u"Standup “https://zoom.us/j/1”"_s, u"Standup"_s},
        {u"Standup \"https://zoom.us/j/1\""_s, u"Standup"_s},
        {u"定例（https://zoom.us/j/1）"_s, u"定例"_s},
        {u"Standup (meet.google.com/abc-defg-hij)"_s, u"Standup"_s},
        {u"Standup ( example.com )"_s, u"Standup"_s},
        {u"Wiki https://en.example.org/wiki/Foo_(bar) notes"_s, u"Wiki notes"_s},
        {u"Sync (see https://example.com/x) today"_s, u"Sync (see ) today"_s},
    });
}

} // namespace
