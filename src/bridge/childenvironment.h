#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A child's environment as posix_spawn takes it: the "NAME=value" entries and the
// null-terminated array of pointers to them, built once and shared by every launch
// that uses it.
class ChildEnvironment final
{
public:
    explicit ChildEnvironment(std::vector<std::string> entries);
    ChildEnvironment(const ChildEnvironment &) = delete;
    ChildEnvironment &operator=(const ChildEnvironment &) = delete;

    const std::vector<std::string> &entries() const { return m_entries; }
    char *const *pointers() const { return m_pointers.data(); }

private:
    std::vector<std::string> m_entries;
    std::vector<char *> m_pointers;
};

// A child environment derived from this process's own, derived again only when the
// process environment has changed since. setenv and unsetenv (and Qt's qputenv, which
// uses them) replace, add or remove entries of `environ` without rewriting an entry's
// text, so comparing the entries' addresses is enough, and far cheaper than deriving,
// which copies every entry. A caller that edits a putenv() string in place afterwards
// goes unnoticed. Safe to use from several threads at once.
class DerivedEnvironment final
{
public:
    using Derive = std::vector<std::string> (*)();
    explicit DerivedEnvironment(Derive derive) : m_derive(derive) {}
    DerivedEnvironment(const DerivedEnvironment &) = delete;
    DerivedEnvironment &operator=(const DerivedEnvironment &) = delete;

    std::shared_ptr<const ChildEnvironment> current();

private:
    Derive m_derive;
    std::mutex m_mutex;
    std::vector<const char *> m_seen; // the entries of `environ` when last derived
    std::shared_ptr<const ChildEnvironment> m_current;
};
