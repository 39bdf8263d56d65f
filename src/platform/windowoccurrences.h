#pragma once

#include <QtGlobal>

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

// The occurrences of one event worth keeping for a window [from, to): those under way
// at `from`, the latest start first, then those still to come, the soonest first; at
// most `limit` of them, so that no event holds more than can be shown. Times are seconds
// since the epoch.
class WindowOccurrences final
{
public:
    using Occurrence = std::pair<qint64, std::optional<qint64>>; // start, end if known

    WindowOccurrences(qint64 from, qint64 to, std::size_t limit);

    // An occurrence that does not overlap the window is ignored; a start offered before
    // keeps its first end.
    void offer(qint64 start, std::optional<qint64> end);

    // No occurrence starting at `start` or later can be kept any more.
    bool beyond(qint64 start) const;
    // No occurrence starting at `start` or earlier can be kept any more.
    bool before(qint64 start) const;

    // In window order, at most `limit`.
    std::vector<Occurrence> take() const;

private:
    bool full() const;

    qint64 m_from;
    qint64 m_to;
    std::size_t m_limit;
    // Each sorted by start, at most `limit` long.
    std::vector<Occurrence> m_started;
    std::vector<Occurrence> m_upcoming;
};
