// The bridge to the service's worker modules.
#include "recall.h"

#include "bridge/childenvironment.h"
#include "bridge/childprocess.h"
#include "bridge/outputbuffer.h"
#include "bridge/voiceerror.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace Recall::internal {

namespace {

const char *const notReady =
    QT_TRANSLATE_NOOP("Messages", "Focus an editable field with no selection, or use Copy last.");
const char *const tooLong = QT_TRANSLATE_NOOP("Messages", "Review the saved session.");
const char *const failed = QT_TRANSLATE_NOOP("Messages", "Check Vocabulary and the saved session.");

constexpr std::size_t handshakeLimit = 2048;
constexpr std::size_t chunk = 16384;
constexpr std::size_t cap = 200'000;

// `python` beside the real location of ~/.local/bin/tovask, which is usually a link into
// the service's own installation.
std::string interpreter(const std::string &home)
{
    std::error_code error;
    std::filesystem::path command = std::filesystem::path(home) / ".local/bin/tovask";
    std::filesystem::path real = std::filesystem::canonical(command, error);
    // An unresolvable path fails at launch, like a missing interpreter.
    return ((error ? command : real).parent_path() / "python").string();
}

// A worker gets three fixed variables and nothing else of this process's environment but
// the display and the session, without which no program can type: by XTest, over the
// accessibility bus (found through the session bus) or with a Wayland virtual keyboard.
std::vector<std::string> workerEnvironment()
{
    std::vector<std::string> entries = {"HOME=" + QDir::homePath().toStdString(), "PATH=/usr/bin:/bin",
                                        "LANG=en_US.UTF-8"};
    for (const std::string name :
         {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS"}) {
        if (const char *value = std::getenv(name.c_str())) {
            entries.push_back(name + '=' + value);
        }
    }
    return entries;
}

// The ready check's answer; one that fails counts as a refusal.
bool agrees(const std::function<bool()> &ready) noexcept
{
    try {
        return ready();
    } catch (...) {
        return false;
    }
}

// Every way out of a run: the input is closed (errors ignored), then a worker still
// running is told to terminate; the ChildProcess reaps it and so ends its deadline.
class Cleanup final
{
public:
    explicit Cleanup(ChildProcess &child) : m_child(child) {}
    ~Cleanup()
    {
        m_child.dropInput();
        m_child.terminate();
    }
    Cleanup(const Cleanup &) = delete;
    Cleanup &operator=(const Cleanup &) = delete;

private:
    ChildProcess &m_child;
};

} // namespace

bool announcedReady(const std::string &line)
{
    if (line.empty() || line.back() != '\n') {
        return false;
    }
    const Json::Value message = Json::parse(line);
    return !message.is_discarded() && message.is_object() && Json::text(message, "event") == "ready";
}

std::string invoke(const std::string &module, const std::vector<std::string> &parameters, std::string_view input,
                   const std::function<bool()> &ready, const Limits &limits)
{
    const QCoreApplication *application = QCoreApplication::instance();
    if (ready && application != nullptr && QThread::currentThread() == application->thread()) {
        // The ready check asks the accessibility layer, which may take a second.
        throw std::logic_error("a worker with a ready check runs off the main thread");
    }
    const std::string home = QDir::homePath().toStdString();
    ChildProcess::Launch launch;
    launch.executable = interpreter(home);
    launch.arguments = {"-I", "-B", "-m", "tovask." + module};
    launch.arguments.insert(launch.arguments.end(), parameters.begin(), parameters.end());
    static DerivedEnvironment derived(workerEnvironment);
    launch.environment = derived.current();
    launch.directory = home;
    launch.input = true;

    ChildProcess child(launch, limits.deadline);
    const Cleanup cleanup(child);

    if (ready) {
        char line[handshakeLimit];
        const std::size_t length = child.read(line, sizeof line);
        if (!announcedReady(std::string(line, length)) || !agrees(ready)) {
            throw VoiceError(notReady);
        }
    }

    // A worker that exits or closes its input before taking all of it has refused it;
    // its exit status and output judge the run, as for any other worker, whenever it left.
    if (child.write(input)) {
        child.closeInput();
    } else {
        child.dropInput();
    }

    OutputBuffer output(cap);
    while (output.readFrom(child, chunk)) {
    }
    if (output.overCap()) {
        throw VoiceError(tooLong);
    }
    if (child.wait() != 0) {
        throw VoiceError(failed);
    }
    return std::string(output.bytes());
}

} // namespace Recall::internal
