#pragma once

#include <QString>

#include <exception>
#include <string>

// A failure that ends in one complete sentence for the user; what() is exactly that sentence.
class VoiceError final : public std::exception
{
public:
    explicit VoiceError(std::string message) : m_message(std::move(message)) {}

    const std::string &message() const { return m_message; }
    const char *what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

// The text a caller shows for a caught error: a VoiceError's message, a platform
// error's own description.
QString describe(const std::exception &error);
QString describe(const std::exception_ptr &error);
