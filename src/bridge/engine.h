#pragma once

#include "json.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Runs one command of the local service, `~/.local/bin/tovask --json …`, and returns
// the reply's "data" object or throws: a VoiceError with the user's sentence, or the
// platform's own error for a failed launch or read. Blocks the calling thread, so it
// never runs on the main thread.
namespace Engine {

inline const std::string model = "whisper.large-v3-turbo.q8_0";
// Appended to every command that starts speech recognition.
inline const std::vector<std::string> recognition = {"--model",  model,  "--language",
                                                     "auto", "--native-backend", "metal"};

Json::Value run(const std::vector<std::string> &arguments);

// Where the service is installed: ~/.local/bin/tovask in the user's home.
std::string executable();

// The environment a service command gets: this process's own, without the variables
// that would point the service elsewhere, with a fixed PATH and the capture flag. A run
// derives it again only when the process environment has changed.
std::vector<std::string> environment();

struct Limits
{
    std::chrono::milliseconds deadline{80'000};
    std::size_t cap = 8'388'608;
    std::size_t chunk = 65'536;
};

namespace internal {
// Tests lower the limits here; the application always uses the defaults.
Json::Value run(const std::vector<std::string> &arguments, const Limits &limits);
// What a run returns for the child's exit status and everything it printed.
Json::Value reply(int status, std::string_view output);
} // namespace internal

} // namespace Engine
