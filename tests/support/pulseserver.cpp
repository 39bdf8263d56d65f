#include "pulseserver.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Variables that could point a client at a server other than the test's own.
std::vector<std::string> foreign()
{
    return {
        "PULSE_", "HOME=", "XDG_RUNTIME_DIR=", "XDG_CONFIG_HOME=", "DBUS_SESSION_BUS_ADDRESS=", "DISPLAY="};
}

std::vector<std::string> clientEnvironment(const std::filesystem::path &folder, const std::string &server)
{
    return environmentWith({"HOME=" + (folder / "home").string(),
                            "XDG_RUNTIME_DIR=" + (folder / "run").string(),
                            "XDG_CONFIG_HOME=" + (folder / "config").string(), "PULSE_SERVER=unix:" + server},
                           foreign());
}

bool accepting(const std::filesystem::path &socketPath)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socketPath.string();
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
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category());
    }
    std::filesystem::path folder = pattern;
    for (const char *name : {"home", "run", "config"}) {
        std::filesystem::create_directory(folder / name);
        std::filesystem::permissions(folder / name, std::filesystem::perms::owner_all);
    }
    return folder;
}

} // namespace

std::vector<std::string> environmentWithoutServer(const std::filesystem::path &folder)
{
    return clientEnvironment(folder, (folder / "no-server").string());
}

PulseServer::PulseServer(std::filesystem::path folder) : m_folder(std::move(folder)) {}

std::unique_ptr<PulseServer> PulseServer::start(const std::vector<std::string> &modules)
{
    if (!installed("pulseaudio")) {
        return nullptr;
    }
    std::unique_ptr<PulseServer> server(new PulseServer(makeFolder()));
    const std::filesystem::path socket = server->socket();
    std::vector<std::string> argv{
        "pulseaudio",       "--daemonize=no",    "--system=no", "--exit-idle-time=30",
        "--disallow-exit",  "--use-pid-file=no", "-n",          "--log-target=stderr",
        "--log-level=error"};
    for (const std::string &module : modules) {
        argv.push_back("--load=" + module);
    }
    argv.push_back("--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket.string());
    // The idle exit only matters when a crashed test leaves the server behind.
    server->m_daemon = std::make_unique<Child>(argv, clientEnvironment(server->m_folder, socket.string()));

    const auto end = std::chrono::steady_clock::now() + 15s;
    while (!accepting(socket)) {
        if (server->m_daemon->wait(0ms) || std::chrono::steady_clock::now() > end) {
            throw std::runtime_error("pulseaudio did not start: " + server->m_daemon->error());
        }
        std::this_thread::sleep_for(20ms);
    }
    return server;
}

PulseServer::~PulseServer()
{
    if (m_daemon) {
        m_daemon->signal(SIGTERM);
        if (!m_daemon->wait(5s)) {
            m_daemon->signal(SIGKILL);
            m_daemon->wait(5s);
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

std::vector<std::string> PulseServer::environment() const
{
    return clientEnvironment(m_folder, socket().string());
}

void PulseServer::tool(const std::vector<std::string> &argv) const
{
    Child child(argv, environment());
    const std::optional<int> status = child.wait(30s);
    if (!status || *status != 0) {
        throw std::runtime_error(argv.front() + " failed: " + child.error());
    }
}

void PulseServer::kill()
{
    if (m_daemon) {
        m_daemon->signal(SIGKILL);
        m_daemon->wait(10s);
        m_daemon.reset();
    }
}
