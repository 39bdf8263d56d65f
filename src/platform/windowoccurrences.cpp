/*
 * Sorts offered occurrences into two ascending lists, those started by the window's beginning and
 * those upcoming, and trims both as they grow, so occurrences may be offered in any order. Started
 * ones have priority: each one kept can push out the latest upcoming one. beyond() and before()
 * tell a caller when further offers in one direction are pointless.
 */
#include "windowoccurrences.h"

#include <algorithm>

namespace {

// Sorted by start; a start already present keeps its first end.
void insert(std::vector<WindowOccurrences::Occurrence> &list, qint64 start, std::optional<qint64> end)
{
    // The first entry not before start is both the insertion point and the only place where the
    // same start could already be.
    const auto at = std::lower_bound(list.begin(), list.end(), start,
                                     [](const WindowOccurrences::Occurrence &kept, qint64 s) { return kept.first < s; });
    if (at == list.end() || at->first != start) {
        list.insert(at, {start, end});
    }
}

} // namespace

WindowOccurrences::WindowOccurrences(qint64 from, qint64 to, std::size_t limit)
    : m_from(from), m_to(to), m_limit(limit)
{
}

void WindowOccurrences::offer(qint64 start, std::optional<qint64> end)
{
    // For a window [100, 200), 50 to 100 is out and 50 to 101 is in. Without a known end only the
    // start counts, so 50 is out and 100 is in.
    const bool overlaps = start < m_to && (end ? *end > m_from : start >= m_from);
    if (!overlaps || m_limit == 0) {
        return;
    }
    if (start <= m_from) {
        // With the list full, a start before the earliest kept would be the first one erased
        // again.
        if (m_started.size() == m_limit && start < m_started.front().first) {
            return;
        }
        insert(m_started, start, end);
        if (m_started.size() > m_limit) {
            m_started.erase(m_started.begin());
        }
    } else {
        if (beyond(start)) {
            return;
        }
        insert(m_upcoming, start, end);
    }
    // Started occurrences come first, so they leave room for fewer upcoming ones.
    while (!m_upcoming.empty() && m_started.size() + m_upcoming.size() > m_limit) {
        m_upcoming.pop_back();
    }
}

bool WindowOccurrences::full() const
{
    return m_started.size() + m_upcoming.size() >= m_limit;
}

bool WindowOccurrences::beyond(qint64 start) const
{
    // With a limit of 3, two started and one upcoming at 120, a start of 130 is refused, while 110
    // still gets in and pushes 120 out.
    return full() && (m_upcoming.empty() || start > m_upcoming.back().first);
}

bool WindowOccurrences::before(qint64 start) const
{
    return m_started.size() >= m_limit && start < m_started.front().first;
}

std::vector<WindowOccurrences::Occurrence> WindowOccurrences::take() const
{
    // Stored earliest first, handed out latest first.
    std::vector<Occurrence> taken(m_started.rbegin(), m_started.rend());
    taken.insert(taken.end(), m_upcoming.begin(), m_upcoming.end());
    if (taken.size() > m_limit) {
        taken.resize(m_limit);
    }
    return taken;
}
