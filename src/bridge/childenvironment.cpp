/*
 * Lays out a child's environment as a pointer array, and reuses the derived one while `environ`
 * holds the same entries.
 */
#include "childenvironment.h"

#include <algorithm>

extern char **environ;

ChildEnvironment::ChildEnvironment(std::vector<std::string> entries) : m_entries(std::move(entries))
{
    m_pointers.reserve(m_entries.size() + 1);
    // The pointers lead into the strings of m_entries, so that vector must stay unchanged from
    // here on.
    for (std::string &entry : m_entries) {
        m_pointers.push_back(entry.data());
    }
    m_pointers.push_back(nullptr);
}

std::shared_ptr<const ChildEnvironment> DerivedEnvironment::current()
{
    const std::lock_guard lock(m_mutex);
    std::size_t count = 0;
    while (environ != nullptr && environ[count] != nullptr) {
        ++count;
    }
    // Sizes are compared first because std::equal reads m_seen.size() entries of `environ`.
    if (m_current && count == m_seen.size() && std::equal(m_seen.begin(), m_seen.end(), environ)) {
        return m_current;
    }
    m_seen.assign(environ, environ + count);
    m_current = std::make_shared<const ChildEnvironment>(m_derive());
    return m_current;
}
