/*
 * Builds a throwaway sound server out of child processes that live in one temporary folder.
 * start() picks the programs, run() launches a daemon and polls its socket, and m_daemons keeps
 * them in start order so that the destructor can end them backwards before it deletes the folder.
 * Daemons and client tools get their environment from clientEnvironment(), which is why m_socket
 * must be set before an environment is built. Later changes go through pactl in tool(); since its
 * answer can come before the effect, the callers poll until a deadline and throw when it passes.
 */
#include "pulseserver.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Variables that could point a client or a daemon at a server other than the test's own.
std::vector<std::string> foreign()
{
    // XDG_DATA_HOME and DISPLAY get no new value in clientEnvironment(), and the bus address gets
    // one only from startPipeWire().
    return {"PULSE_",          "PIPEWIRE_", "WIREPLUMBER_",      "HOME=", "XDG_RUNTIME_DIR=", "XDG_CONFIG_HOME=",
            "XDG_STATE_HOME=", "XDG_DATA_HOME=", "DBUS_SESSION_BUS_ADDRESS=", "DISPLAY="};
}

std::vector<std::string> clientEnvironment(const std::filesystem::path &folder, const std::string &server,
                                           std::vector<std::string> extra = {})
{
    // The four folder names must match those that makeFolder() creates.
    extra.insert(extra.end(), {"HOME=" + (folder / "home").string(),
                               "XDG_RUNTIME_DIR=" + (folder / "run").string(),
                               "XDG_CONFIG_HOME=" + (folder / "config").string(),
                               "XDG_STATE_HOME=" + (folder / "state").string(), "PULSE_SERVER=unix:" + server});
    return environmentWith(extra, foreign());
}

// Tries a real connection instead of looking for the file, since a socket's file appears when it
// is bound, before the daemon listens on it.
bool accepting(const std::filesystem::path &socketPath)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socketPath.string();
    // The comparison keeps room for the closing zero byte, which copy() does not write and the
    // zeroed struct supplies: with Linux's 108-byte sun_path, 107 characters fit and 108 are
    // refused.
    if (path.size() >= sizeof address.sun_path) {
        ::close(fd);
        return false;
    }
    path.copy(address.sun_path, path.size());
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

std::filesystem::path makeFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tovask-pulse-XXXXXX").string();
    // mkdtemp replaces the Xs in place, so `pattern` holds the real path afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category());
    }
    std::filesystem::path folder = pattern;
    for (const char *name : {"home", "run", "config", "state"}) {
        std::filesystem::create_directory(folder / name);
        // create_directory() follows the umask, while a runtime folder has to be open to its owner
        // alone.
        std::filesystem::permissions(folder / name, std::filesystem::perms::owner_all);
    }
    return folder;
}

} // namespace

std::vector<std::string> environmentWithoutServer(const std::filesystem::path &folder)
{
    // Nothing here creates that socket. Naming it still matters: a client told which server to use
    // does not look for another or start one.
    return clientEnvironment(folder, (folder / "no-server").string());
}

PulseServer::PulseServer(Kind kind, std::filesystem::path folder) : m_kind(kind), m_folder(std::move(folder)) {}

std::unique_ptr<PulseServer> PulseServer::start(const std::vector<std::string> &modules, Kind kind)
{
    const std::vector<std::string> programs = kind == Kind::pulseaudio
                                                  ? std::vector<std::string>{"pulseaudio", "pactl"}
                                                  : std::vector<std::string>{"dbus-daemon", "pipewire", "wireplumber",
                                                                             "pipewire-pulse", "pactl"};
    // Checked before makeFolder(), so that returning empty leaves no folder behind.
    for (const std::string &program : programs) {
        if (!installed(program)) {
            return nullptr;
        }
    }
    // From here on the object owns the folder and the daemons, so an exception during startup
    // still cleans up through the destructor.
    std::unique_ptr<PulseServer> server(new PulseServer(kind, makeFolder()));
    if (kind == Kind::pipewire) {
        server->startPipeWire(modules);
        return server;
    }
    // Set before environment() is called, which puts this path into PULSE_SERVER.
    server->m_socket = server->m_folder / "native";
    server->m_daemonEnvironment = server->environment();
    std::vector<std::string> argv{
        "pulseaudio",       "--daemonize=no",    "--system=no", "--exit-idle-time=30",
        "--disallow-exit",  "--use-pid-file=no", "-n",          "--log-target=stderr",
        "--log-level=error"};
    for (const std::string &module : modules) {
        argv.push_back("--load=" + module);
    }
    // Loaded after the test's modules, so that once run() can connect to the socket, their sinks
    // and sources are already there.
    argv.push_back("--load=module-native-protocol-unix auth-anonymous=1 socket=" + server->m_socket.string());
    // The idle exit only matters when a crashed test leaves the server behind.
    server->run(argv, server->m_socket);
    return server;
}

void PulseServer::startPipeWire(const std::vector<std::string> &modules)
{
    const std::filesystem::path run = m_folder / "run";
    m_socket = run / "pulse" / "native";
    const std::string bus = "unix:path=" + (run / "bus").string();
    // Errors only, so that the daemons never fill the pipes nobody reads while they run.
    m_daemonEnvironment =
        clientEnvironment(m_folder, m_socket.string(),
                          {"DBUS_SESSION_BUS_ADDRESS=" + bus, "PIPEWIRE_DEBUG=1", "WIREPLUMBER_DEBUG=1"});
    // Each daemon needs the ones before it, so run() waits for the socket of one before the next
    // starts. The session manager is given no socket to wait for; the loop below watches for it
    // instead.
    this->run({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + bus}, run / "bus");
    this->run({"pipewire"}, run / "pipewire-0");
    this->run({"wireplumber"}, {});
    this->run({"pipewire-pulse"}, m_socket);
    // Streams only reach a device once the session manager links them.
    const auto end = std::chrono::steady_clock::now() + 15s;
    while (tool({"pactl", "list", "short", "clients"}).find("\twireplumber") == std::string::npos) {
        // Index 2 is wireplumber, the third daemon started above; changing the order of the run()
        // calls changes this number too.
        if (m_daemons[2]->wait(0ms) || std::chrono::steady_clock::now() > end) {
            throw std::runtime_error("wireplumber did not start: " + m_daemons[2]->error());
        }
        std::this_thread::sleep_for(20ms);
    }
    for (const std::string &module : modules) {
        load(module);
    }
}

void PulseServer::run(const std::vector<std::string> &argv, const std::filesystem::path &listens)
{
    // Stored before the wait, so that a daemon that never answers is still ended by the destructor
    // when this throws.
    m_daemons.push_back(std::make_unique<Child>(argv, m_daemonEnvironment));
    Child &daemon = *m_daemons.back();
    const auto end = std::chrono::steady_clock::now() + 15s;
    // An empty `listens` skips the wait altogether. Otherwise the loop ends early if the daemon
    // exits, so its complaint is reported without sitting out the 15 seconds.
    while (!listens.empty() && !accepting(listens)) {
        if (daemon.wait(0ms) || std::chrono::steady_clock::now() > end) {
            throw std::runtime_error(argv.front() + " did not start: " + daemon.error());
        }
        std::this_thread::sleep_for(20ms);
    }
}

PulseServer::~PulseServer()
{
    // Last started, first ended: no daemon loses one that it depends on while it is still shutting
    // down. Each gets 5 seconds to obey SIGTERM before SIGKILL.
    while (!m_daemons.empty()) {
        Child &daemon = *m_daemons.back();
        daemon.signal(SIGTERM);
        if (!daemon.wait(5s)) {
            daemon.signal(SIGKILL);
            daemon.wait(5s);
        }
        m_daemons.pop_back();
    }
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

std::vector<std::string> PulseServer::environment() const
{
    // Unlike m_daemonEnvironment under PipeWire, this carries no session bus address.
    return clientEnvironment(m_folder, m_socket.string());
}

std::string PulseServer::tool(const std::vector<std::string> &argv) const
{
    Child child(argv, environment());
    const std::optional<int> status = child.wait(30s);
    // An empty status means that the tool was still running after 30 seconds; it counts as a
    // failure just like a nonzero exit.
    if (!status || *status != 0) {
        throw std::runtime_error(argv.front() + " failed: " + child.error());
    }
    return child.output();
}

std::string PulseServer::load(const std::string &module) const
{
    std::vector<std::string> argv{"pactl", "load-module"};
    std::istringstream words(module);
    // Splits at whitespace only, so "module-null-sink sink_name=speakers" becomes two arguments,
    // and a quoted value with a blank in it would be torn apart.
    for (std::string word; words >> word;) {
        argv.push_back(word);
    }
    std::string index = tool(argv);
    while (!index.empty() && index.back() == '\n') {
        index.pop_back();
    }
    // PipeWire's pulse server can answer before its sink shows.
    const std::size_t named = module.find("sink_name=");
    if (named != std::string::npos) {
        // The 10 is the length of "sink_name=". In "module-null-sink sink_name=a rate=8000" the
        // key is at 17 and the next blank at 28, so the name has 28 - 17 - 10 = 1 character.
        // Without a later blank the length is huge and substr() stops at the end of the string.
        const std::string sink = module.substr(named + 10, module.find(' ', named) - named - 10);
        const auto end = std::chrono::steady_clock::now() + 15s;
        // The tabs on both sides match a whole column, so that waiting for "mic" is not satisfied
        // by "micsink".
        while (tool({"pactl", "list", "short", "sinks"}).find("\t" + sink + "\t") == std::string::npos &&
               tool({"pactl", "list", "short", "sources"}).find("\t" + sink + "\t") == std::string::npos) {
            if (std::chrono::steady_clock::now() > end) {
                throw std::runtime_error(sink + " did not show");
            }
            std::this_thread::sleep_for(20ms);
        }
    }
    return index;
}

void PulseServer::setDefaultSink(const std::string &sink) const
{
    tool({"pactl", "set-default-sink", sink});
    // PipeWire's session manager takes the choice and passes it on a moment later.
    const auto end = std::chrono::steady_clock::now() + 15s;
    // pactl ends the name with a newline, hence the one added to `sink`.
    while (tool({"pactl", "get-default-sink"}) != sink + "\n") {
        if (std::chrono::steady_clock::now() > end) {
            throw std::runtime_error(sink + " did not become the default sink");
        }
        std::this_thread::sleep_for(10ms);
    }
}

void PulseServer::kill()
{
    if (!m_daemons.empty()) {
        // The last daemon is the one clients talk to. Under PipeWire the other three keep running
        // until the destructor, and socket() still names the dead server's path.
        Child &daemon = *m_daemons.back();
        daemon.signal(SIGKILL);
        daemon.wait(10s);
        m_daemons.pop_back();
    }
}
