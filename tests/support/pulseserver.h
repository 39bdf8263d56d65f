#pragma once

#include "child.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// A private sound server speaking the PulseAudio protocol for one test: its own home,
// runtime and configuration folders in a temporary directory, only the modules given,
// and its socket inside that directory. Either PulseAudio itself, without default.pa,
// or PipeWire with its session manager and pulse server, on a D-Bus session bus of
// its own, as a desktop without a user session manager would start them. Works as root
// too (the servers only warn).
class PulseServer final
{
public:
    enum class Kind
    {
        pulseaudio,
        pipewire,
    };

    // Empty when the server's programs are not installed; throws std::runtime_error with
    // the server's complaint when it does not come up.
    static std::unique_ptr<PulseServer> start(const std::vector<std::string> &modules,
                                              Kind kind = Kind::pulseaudio);
    ~PulseServer();
    PulseServer(const PulseServer &) = delete;
    PulseServer &operator=(const PulseServer &) = delete;

    // The environment a client of this server runs with.
    std::vector<std::string> environment() const;
    // Runs a client tool (pactl, pacat) against this server to its end and returns what
    // it printed; throws std::runtime_error unless it succeeds.
    std::string tool(const std::vector<std::string> &argv) const;
    // Loads a module ("module-null-sink sink_name=speakers") and returns its index, once
    // the sink it makes, if any, is listed.
    std::string load(const std::string &module) const;
    // Makes `sink` the default and returns once the server says so.
    void setDefaultSink(const std::string &sink) const;
    // Ends the server at once, the way a crash would.
    void kill();
    Kind kind() const { return m_kind; }
    const std::filesystem::path &folder() const { return m_folder; }
    // The server's native socket, for clients given its address directly ("unix:" + socket).
    const std::filesystem::path &socket() const { return m_socket; }

private:
    PulseServer(Kind kind, std::filesystem::path folder);

    // Starts a daemon of the server and waits until `listens` accepts connections.
    void run(const std::vector<std::string> &argv, const std::filesystem::path &listens);
    void startPipeWire(const std::vector<std::string> &modules);

    Kind m_kind;
    std::filesystem::path m_folder;
    std::filesystem::path m_socket;
    std::vector<std::string> m_daemonEnvironment;
    // In start order; the last one speaks the PulseAudio protocol.
    std::vector<std::unique_ptr<Child>> m_daemons;
};

// A folder that holds no sound server, for clients that must find none.
std::vector<std::string> environmentWithoutServer(const std::filesystem::path &folder);
