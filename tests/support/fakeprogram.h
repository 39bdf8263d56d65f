#pragma once
// What the fake service and the fake interpreter share: finding the fake home from where
// the program is installed, reading its scenario, logging its environment and writing
// its answer.

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace FakeProgram {

// Both fakes are installed as <home>/opt/tovask/bin/<name>; the home is found from there
// so that they work whatever environment the code under test gives them.
inline std::filesystem::path home()
{
    return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path().parent_path().parent_path();
}

// The JSON in `path`, or `fallback` when the file is absent; a malformed file reads as
// a discarded value, which no rule matches.
inline nlohmann::json readJson(const std::filesystem::path &path, nlohmann::json fallback)
{
    if (std::ifstream in(path); in) {
        return nlohmann::json::parse(in, nullptr, false);
    }
    return fallback;
}

// The whole environment as an object, for the call log.
inline nlohmann::json environment()
{
    nlohmann::json result = nlohmann::json::object();
    for (char **e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        const auto eq = entry.find('=');
        result[entry.substr(0, eq)] = eq == std::string::npos ? "" : entry.substr(eq + 1);
    }
    return result;
}

// Writes all of `bytes`, stopping quietly when the reader has gone.
inline void writeAll(int fd, const std::string &bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

inline void sleepFor(double seconds)
{
    if (seconds > 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
}

} // namespace FakeProgram
