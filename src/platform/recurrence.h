#pragma once

#include <QByteArray>

#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <utility>
#include <vector>

struct icalrecurrencetype;
struct icaltimetype;

// The occurrences of one recurrence rule (RRULE), found inside a span of time without
// stepping through everything since the series began. Times are "wall" seconds: the
// clock reading of the event's own zone counted as if it were UTC, so that the rule's
// days and hours are plain arithmetic. Every search has a budget of work, so a rule
// that produces nothing (30 February, every hour) costs a bounded amount.
class Recurrence final
{
public:
    enum class Frequency { Secondly, Minutely, Hourly, Daily, Weekly, Monthly, Yearly };

    struct Until
    {
        enum class Kind { Wall, Instant, Date };
        Kind kind = Kind::Wall;
        // Wall seconds, seconds since the epoch, or wall seconds of the day's midnight.
        qint64 value = 0;
    };

    struct Rule
    {
        Frequency frequency = Frequency::Daily;
        int interval = 1;
        std::optional<qint64> count;
        std::optional<Until> until;
        std::vector<int> seconds, minutes, hours, monthDays, yearDays, weekNumbers, months, setPositions;
        // (weekday 0 = Monday … 6 = Sunday, ordinal; 0 = every such day)
        std::vector<std::pair<int, int>> weekdays;
        int weekStart = 0;
    };

    // About how long one period of the rule lasts, interval included.
    static qint64 periodSeconds(const Rule &rule);
    // At most how many occurrences one period can hold.
    qint64 density() const;

    // The rule of an RRULE value ("FREQ=WEEKLY;BYDAY=MO"); none when it is not one.
    static std::optional<Rule> parse(const QByteArray &value);
    // The same for a rule libical has parsed.
    static std::optional<Rule> from(const icalrecurrencetype &parsed);

    // Work allowed for one rule over all its searches, unless told otherwise.
    static constexpr qint64 defaultBudget = 100'000;

    // `start` is the series' first occurrence; `wholeDays` when it is a date.
    Recurrence(Rule rule, qint64 start, bool wholeDays, std::stop_token stop, qint64 budget = defaultBudget);

    const Rule &rule() const { return m_rule; }

    // For a rule with COUNT, finds where the series ends if that is before `horizon`.
    // False when the count cannot be settled within the budget; the rule then yields nothing.
    bool settle(qint64 horizon);

    // Calls `each` with every occurrence in [from, to), in ascending order, until it
    // returns false. False when the budget ran out first. Throws the cancellation error
    // when stop is requested.
    bool visit(qint64 from, qint64 to, const std::function<bool(qint64)> &each);

    // A calendar reading as wall seconds, and back.
    struct Fields
    {
        int year, month, day, hour, minute, second;
    };
    static qint64 wall(const Fields &fields);
    static Fields fields(qint64 wall);
    // The same reading as libical's floating time.
    static icaltimetype time(qint64 wall);

    // Units of work spent so far: periods, days and times examined.
    qint64 work() const { return m_work; }

private:
    bool spend(qint64 units);
    qint64 cycleSeconds() const;
    bool dayMatches(qint64 day) const;
    bool emitPeriod(std::span<const qint64> bases, qint64 from, qint64 to, const std::function<bool(qint64)> &each,
                    bool &more);
    bool visitDays(qint64 from, qint64 to, const std::function<bool(qint64)> &each);
    bool visitUnits(qint64 from, qint64 to, const std::function<bool(qint64)> &each);
    bool visitSteps(qint64 from, qint64 to, const std::function<bool(qint64)> &each);

    Rule m_rule;
    qint64 m_start;
    std::stop_token m_stop;
    qint64 m_budget;
    // Times of day (seconds) each day-long or longer period expands to; for an hourly or
    // minutely rule, the offsets within one hour or minute.
    std::vector<int> m_times;
    // The days of the period at hand, kept to save allocations.
    std::vector<qint64> m_bases;
    // The last occurrence of a COUNT rule once known; nothing when it never ends.
    std::optional<qint64> m_last;
    // Wall seconds between occurrences when the rule repeats at a fixed step, else 0.
    qint64 m_step = 0;
    bool m_unusable = false;
    qint64 m_work = 0;
};
