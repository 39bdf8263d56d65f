#pragma once

#include <stdexcept>
#include <string>

// Why a capture source could not start: the sound server failed us (what() is the
// server's own description), or there is no output device whose sound could be captured.
class CaptureError final : public std::runtime_error
{
public:
    enum class Reason
    {
        server,
        noOutput,
    };

    CaptureError(Reason reason, const std::string &description)
        : std::runtime_error(description), m_reason(reason)
    {
    }

    Reason reason() const { return m_reason; }

private:
    Reason m_reason;
};
