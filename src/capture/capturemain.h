#pragma once

#include "capture/ending.h"

// The helper's entry: captures the computer's sound and streams it to standard output
// until the reader goes away, the service terminates it, or an error ends it.
namespace CaptureMain {

inline constexpr const char *noOutputMessage = "No display is available for system audio capture";

int main();

// Writes the ending's line to standard error and ends the process with its status. Only
// the first call ends it; a call racing with it from another thread waits for the end,
// so standard error never carries more than one line.
[[noreturn]] void finish(const Ending &ending);

} // namespace CaptureMain
