#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

// The vocabulary's one error type. Each case carries a fixed sentence for the user;
// what() is exactly that sentence, and nothing about the offending phrase is kept.
class WordError final : public std::exception
{
public:
    enum class Case { storage, invalid, changed, large, count, phrase, repeated, test };

    explicit WordError(Case which) : m_case(which) {}

    // Accepts exactly the eight messages and nothing else.
    static std::optional<WordError> fromMessage(std::string_view message);

    Case which() const { return m_case; }
    const char *message() const noexcept;
    const char *what() const noexcept override { return message(); }

    friend bool operator==(const WordError &a, const WordError &b) { return a.m_case == b.m_case; }

private:
    Case m_case;
};
