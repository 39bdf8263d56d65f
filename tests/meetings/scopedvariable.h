#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

// Sets one environment variable for the life of the object; the time zone is read
// again when TZ changes.
class ScopedVariable final
{
public:
    ScopedVariable(const char *name, const std::string &value) : m_name(name)
    {
        if (const char *old = std::getenv(name)) {
            m_old = old;
        }
        setenv(name, value.c_str(), 1);
        tzset();
    }
    ~ScopedVariable()
    {
        if (m_old) {
            setenv(m_name, m_old->c_str(), 1);
        } else {
            unsetenv(m_name);
        }
        tzset();
    }
    ScopedVariable(const ScopedVariable &) = delete;
    ScopedVariable &operator=(const ScopedVariable &) = delete;

private:
    const char *m_name;
    std::optional<std::string> m_old;
};
