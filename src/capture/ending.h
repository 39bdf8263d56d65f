#pragma once

#include <functional>
#include <string>

// How the helper ends by itself: an exit status and the one line for standard error
// (empty for none; the line feed is added when it is written).
struct Ending
{
    int status = 0;
    std::string line;

    bool operator==(const Ending &) const = default;
};

// Ends the process, or, in tests, records the ending. Must not return in production.
using Finish = std::function<void(const Ending &)>;
