#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

// Sets (a value) or removes (no value) environment variables for the life of the object
// and restores what they were afterwards.
class ScopedEnvironment final
{
public:
    using Values = std::map<std::string, std::optional<std::string>>;
    explicit ScopedEnvironment(const Values &values)
    {
        for (const auto &[name, value] : values) {
            const char *old = std::getenv(name.c_str());
            m_saved[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
            set(name, value);
        }
    }
    ~ScopedEnvironment()
    {
        for (const auto &[name, value] : m_saved) {
            set(name, value);
        }
    }
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    static void set(const std::string &name, const std::optional<std::string> &value)
    {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
    Values m_saved;
};
