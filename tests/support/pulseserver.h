#pragma once

#include "child.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// A private PulseAudio server for one test: its own home, runtime and configuration
// folders in a temporary directory, no default.pa, only the modules given plus a native
// socket inside that directory. Works as root too (the server only warns).
class PulseServer final
{
public:
    // Empty when the pulseaudio program is not installed; throws std::runtime_error with
    // the server's complaint when it does not come up.
    static std::unique_ptr<PulseServer> start(const std::vector<std::string> &modules);
    ~PulseServer();
    PulseServer(const PulseServer &) = delete;
    PulseServer &operator=(const PulseServer &) = delete;

    // The environment a client of this server runs with.
    std::vector<std::string> environment() const;
    // Runs a client tool (pactl, pacat) against this server to its end; throws
    // std::runtime_error unless it succeeds.
    void tool(const std::vector<std::string> &argv) const;
    // Ends the server at once, the way a crash would.
    void kill();
    const std::filesystem::path &folder() const { return m_folder; }
    // The server's native socket, for clients given its address directly ("unix:" + socket).
    std::filesystem::path socket() const { return m_folder / "native"; }

private:
    explicit PulseServer(std::filesystem::path folder);

    std::filesystem::path m_folder;
    std::unique_ptr<Child> m_daemon;
};

// A folder that holds no sound server, for clients that must find none.
std::vector<std::string> environmentWithoutServer(const std::filesystem::path &folder);
