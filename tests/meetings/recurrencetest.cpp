// Recurrence rules searched inside a span of time: the occurrences a rule yields there,
// and the bounded work of rules that yield little or nothing.
#include "platform/recurrence.h"

#include <gtest/gtest.h>

#include <QString>

#include <string>
#include <vector>

namespace {

// "20270327T150000" as wall seconds.
qint64 wall(const std::string &text)
{
    // Offsets are fixed and the T at position 8 is skipped, so the text needs the full form with
    // zero-padded parts; std::stoi throws where it finds no digits.
    const auto part = [&text](size_t at, size_t length) { return std::stoi(text.substr(at, length)); };
    return Recurrence::wall({part(0, 4), part(4, 2), part(6, 2), part(9, 2), part(11, 2), part(13, 2)});
}

// The inverse of wall(), so that a failed comparison shows readable times and not second counts.
std::string text(qint64 seconds)
{
    const Recurrence::Fields f = Recurrence::fields(seconds);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02dT%02d%02d%02d", f.year, f.month, f.day, f.hour, f.minute, f.second);
    return buffer;
}

// A rule that does not parse is recorded as a failure, and a default rule takes its place so that
// the empty optional is never dereferenced and the remaining cases still run.
Recurrence recurrence(const char *rule, const char *start, const std::stop_token &stop)
{
    const auto parsed = Recurrence::parse(rule);
    EXPECT_TRUE(parsed) << rule;
    return Recurrence(parsed.value_or(Recurrence::Rule{}), wall(start), false, stop);
}

// Settles the series up to the end of the span before visiting it, because a COUNT runs from the
// rule's start and not from the span. The callback returns true to ask for the next occurrence.
std::vector<std::string> occurrences(Recurrence &series, const char *from, const char *to)
{
    std::vector<std::string> found;
    EXPECT_TRUE(series.settle(wall(to)));
    EXPECT_TRUE(series.visit(wall(from), wall(to), [&](qint64 seconds) {
        found.push_back(text(seconds));
        return true;
    }));
    return found;
}

TEST(Recurrence, FindsTheOccurrencesInsideASpan)
{
    // Intervals are counted from the start, not from the span. With WKST=SU, every second week
    // from Sunday, January 3 includes the one beginning February 28, whose Saturday is March 6;
    // the next has March 14 and 20.
    const struct
    {
        const char *what;
        const char *start;
        const char *rule;
        // The beginning of the span is inclusive: 24 hours are 960 steps of 90 seconds, so the
        // last case finds an occurrence exactly at its start.
        const char *from;
        const char *to;
        // Worked by hand for the 7-minute rule: March 20, 2027 is 9,940 days after the start, a
        // whole number of steps. Nine o'clock is 540 minutes later, one more than 77 steps, so the
        // first hit is 09:06. For the quarter hours, 9,947 days of 96 give 954,912, and 12:15 is
        // 49 further; counting the start itself makes it number 954,962, the last.
        std::vector<std::string> expected;
    } cases[] = {
        {"last Friday of each month", "20270129T100000", "FREQ=MONTHLY;BYDAY=-1FR", "20270301T000000", "20270601T000000", {"20270326T100000", "20270430T100000", "20270528T100000"}},
        {"monthly on the 31st skips short months", "20270131T090000", "FREQ=MONTHLY", "20270201T000000", "20270801T000000", {"20270331T090000", "20270531T090000", "20270731T090000"}},
        {"every other week on Monday and Wednesday", "20150105T093000", "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE", "20270322T000000", "20270405T000000", {"20270329T093000", "20270331T093000"}},
        {"weeks starting on Sunday", "20270103T080000", "FREQ=WEEKLY;INTERVAL=2;WKST=SU;BYDAY=SA,SU", "20270301T000000", "20270322T000000", {"20270306T080000", "20270314T080000", "20270320T080000"}},
        {"leap day", "20160229T120000", "FREQ=YEARLY", "20250101T000000", "20330101T000000", {"20280229T120000", "20320229T120000"}},
        {"fourth Thursday of November", "20001123T180000", "FREQ=YEARLY;BYMONTH=11;BYDAY=4TH", "20260101T000000", "20290101T000000", {"20261126T180000", "20271125T180000", "20281123T180000"}},
        {"last weekday of the month", "20200131T170000", "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1", "20270101T000000", "20270501T000000", {"20270129T170000", "20270226T170000", "20270331T170000", "20270430T170000"}},
        {"second weekday of each week", "20270301T090000", "FREQ=WEEKLY;BYDAY=MO,TU,WE;BYSETPOS=2", "20270301T000000", "20270322T000000", {"20270302T090000", "20270309T090000", "20270316T090000"}},
        // Counted from the start in 2000, not from each new hour.
        {"every 7 minutes within 9 o'clock", "20000101T000000", "FREQ=MINUTELY;INTERVAL=7;BYHOUR=9", "20270320T090000", "20270320T093000", {"20270320T090600", "20270320T091300", "20270320T092000", "20270320T092700"}},
        {"every 5 hours since 2015", "20150105T093000", "FREQ=HOURLY;INTERVAL=5", "20270327T000000", "20270328T000000", {"20270327T033000", "20270327T083000", "20270327T133000", "20270327T183000", "20270327T233000"}},
        {"twice a day on weekdays", "20150105T000000", "FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR;BYHOUR=9,16;BYMINUTE=30", "20270326T000000", "20270330T000000", {"20270326T093000", "20270326T163000", "20270329T093000", "20270329T163000"}},
        {"count reached inside the span", "20270301T090000", "FREQ=DAILY;COUNT=10", "20270309T000000", "20270320T000000", {"20270309T090000", "20270310T090000"}},
        {"count over weekdays", "20270301T090000", "FREQ=WEEKLY;COUNT=5;BYDAY=MO,TH", "20270301T000000", "20270401T000000", {"20270301T090000", "20270304T090000", "20270308T090000", "20270311T090000", "20270315T090000"}},
        {"Monday of week 1", "20200106T100000", "FREQ=YEARLY;BYWEEKNO=1;BYDAY=MO", "20260101T000000", "20290101T000000", {"20270104T100000", "20280103T100000"}},
        {"first and last day of the year", "20200101T080000", "FREQ=YEARLY;BYYEARDAY=1,-1", "20261201T000000", "20280101T000000", {"20261231T080000", "20270101T080000", "20271231T080000"}},
        // Settled by arithmetic: the 954,962nd quarter hour since 2000.
        {"a count of a fixed step", "20000101T000000", "FREQ=MINUTELY;INTERVAL=15;COUNT=954962", "20270327T120000", "20270327T130000", {"20270327T120000", "20270327T121500"}},
        // Counted a week or a day at a time: the same occurrences every cycle.
        {"weekday office hours every half hour since 2015", "20150105T090000", "FREQ=MINUTELY;INTERVAL=30;COUNT=500000;BYHOUR=9,10,11,12,13,14,15,16;BYDAY=MO,TU,WE,TH,FR", "20260310T000000", "20260311T000000", {"20260310T090000", "20260310T093000", "20260310T100000", "20260310T103000", "20260310T110000", "20260310T113000", "20260310T120000", "20260310T123000", "20260310T130000", "20260310T133000", "20260310T140000", "20260310T143000", "20260310T150000", "20260310T153000", "20260310T160000", "20260310T163000"}},
        {"the same ending at noon on its last day", "20150105T090000", "FREQ=MINUTELY;INTERVAL=30;COUNT=46663;BYHOUR=9,10,11,12,13,14,15,16;BYDAY=MO,TU,WE,TH,FR", "20260310T000000", "20260312T000000", {"20260310T090000", "20260310T093000", "20260310T100000", "20260310T103000", "20260310T110000", "20260310T113000", "20260310T120000"}},
        {"every 45 seconds in three minutes of each office hour", "20200101T080000", "FREQ=SECONDLY;INTERVAL=45;COUNT=3000000;BYHOUR=8,9,10,11,12,13,14,15,16,17;BYMINUTE=0,20,40", "20260310T080000", "20260310T084500", {"20260310T080000", "20260310T080045", "20260310T082015", "20260310T084030"}},
        {"every 90 seconds", "20270327T100000", "FREQ=SECONDLY;INTERVAL=90", "20270328T100000", "20270328T101000", {"20270328T100000", "20270328T100130", "20270328T100300", "20270328T100430", "20270328T100600", "20270328T100730", "20270328T100900"}},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.what);
        std::stop_source stop;
        // A new series for each case, as the settled count and the work done belong to the object.
        Recurrence series = recurrence(test.rule, test.start, stop.get_token());
        EXPECT_EQ(occurrences(series, test.from, test.to), test.expected);
    }
}

TEST(Recurrence, RulesThatYieldNothingCostBoundedWork)
{
    // A day of searching, however old the rule and whatever its frequency.
    const struct
    {
        const char *rule;
        const char *start;
        // Upper limit for work(). Zero is for a rule that parse() may refuse outright, such as one
        // with hour 25.
        qint64 mostWork;
    } cases[] = {
        {"FREQ=HOURLY;BYMONTH=2;BYMONTHDAY=30", "20150101T090000", 100},
        {"FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30", "20000101T000000", 100},
        {"FREQ=MINUTELY;BYYEARDAY=366;BYMONTH=1", "20000101T000000", 100},
        {"FREQ=SECONDLY;BYHOUR=25", "20000101T000000", 0},
        {"FREQ=DAILY;BYMONTH=2;BYMONTHDAY=30", "19700101T000000", 100},
        {"FREQ=WEEKLY;BYMONTH=2;BYMONTHDAY=30;BYDAY=MO", "19700101T000000", 100},
        // One year's days are looked at, once.
        {"FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30", "19000101T000000", 1000},
        // The count is settled from the start: a yearly rule looks at each year once.
        {"FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30;COUNT=3", "19000101T000000", 60'000},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.rule);
        std::stop_source stop;
        const auto parsed = Recurrence::parse(test.rule);
        // A refused rule is accepted only where the limit is 0, so a valid rule that stops parsing
        // still fails.
        if (!parsed) {
            EXPECT_EQ(test.mostWork, 0) << "refused rules cost nothing";
            continue;
        }
        Recurrence series(*parsed, wall(test.start), false, stop.get_token());
        int found = 0;
        // The result is not checked: February 30 never comes, so no count is ever reached, and
        // only the cost matters here.
        series.settle(wall("20270328T120000"));
        // The comma expression counts the occurrence and then returns true, so the search is never
        // cut short by its callback.
        series.visit(wall("20270327T120000"), wall("20270328T120000"), [&](qint64) { return ++found, true; });
        EXPECT_EQ(found, 0);
        EXPECT_LE(series.work(), test.mostWork);
    }
}

TEST(Recurrence, StopsWhenItHasWhatItNeeds)
{
    // Every second since 2000: twelve occurrences from the window cost about twelve steps.
    std::stop_source stop;
    // There is no COUNT, so visit() is used without settle(). Some 859 million occurrences lie
    // before the window, which the limit on work below shows are not stepped through.
    Recurrence series = recurrence("FREQ=SECONDLY", "20000101T000000", stop.get_token());
    std::vector<std::string> found;
    series.visit(wall("20270327T120000"), wall("20270328T120000"), [&](qint64 seconds) {
        found.push_back(text(seconds));
        // Returns false once the twelfth has been stored, which ends the visit although the window
        // holds a whole day of seconds.
        return found.size() < 12;
    });
    ASSERT_EQ(found.size(), 12u);
    EXPECT_EQ(found.front(), "20270327T120000");
    EXPECT_EQ(found.back(), "20270327T120011");
    EXPECT_LE(series.work(), 100);
}

TEST(Recurrence, ACountThatCannotBeSettledInTheBudgetYieldsNothing)
{
    std::stop_source stop;
    // Every half minute on two days of each month: the count can only be settled by
    // stepping through millions.
    Recurrence series = recurrence("FREQ=SECONDLY;BYMONTHDAY=1,15;BYSECOND=0,30;COUNT=2000000000", "20000101T000000",
                                   stop.get_token());
    // Each month has 2 × 2,880 = 5,760 occurrences, so 327 months up to March 2027 make nearly 1.9
    // million. That exceeds what the budget allows, and settle() reports it by returning false.
    EXPECT_FALSE(series.settle(wall("20270328T120000")));
    // The extra 100 leaves room for a small overrun past the budget.
    EXPECT_LE(series.work(), Recurrence::defaultBudget + 100);
    int found = 0;
    // By its pattern alone the rule has 1,440 occurrences here, every half minute from noon to
    // midnight on March 15. Finding none shows that an unsettled count suppresses them instead of
    // being ignored.
    series.visit(wall("20270315T120000"), wall("20270316T120000"), [&](qint64) { return ++found, true; });
    EXPECT_EQ(found, 0);
}

TEST(Recurrence, AStopRequestEndsTheSearch)
{
    std::stop_source stop;
    Recurrence series = recurrence("FREQ=SECONDLY;BYSECOND=0,30", "20000101T000000", stop.get_token());
    int found = 0;
    try {
        // March holds 31 × 2,880 = 89,280 half minutes, so the thousandth comes long before the
        // search would end by itself. The callback goes on returning true, which leaves the stop
        // token as the only reason to end.
        series.visit(wall("20270301T000000"), wall("20270401T000000"), [&](qint64) {
            if (++found == 1000) {
                stop.request_stop();
            }
            return true;
        });
        // Reached only if visit() returns normally; a stop has to come out as an exception, not as
        // a shortened result.
        ADD_FAILURE() << "the search was not stopped";
    } catch (const std::system_error &error) {
        // The code tells a cancellation from any other system error.
        EXPECT_EQ(error.code().value(), ECANCELED);
    }
    // The token need not be checked at each occurrence: up to 1,023 more may arrive after the
    // request.
    EXPECT_LT(found, 1000 + 1024);
}

} // namespace
