// The bridge to the service's worker modules.
#include "recall.h"

#include "bridge/childprocess.h"
#include "bridge/voiceerror.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>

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
    launch.environment = {"HOME=" + home, "PATH=/usr/bin:/bin", "LANG=en_US.UTF-8"};
    launch.directory = home;
    launch.input = true;

    ChildProcess child(launch, limits.deadline);
    const Cleanup cleanup(child);

    if (ready) {
        const std::string line = child.read(handshakeLimit);
        if (!announcedReady(line) || !agrees(ready)) {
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

    std::string output;
    for (;;) {
        const std::string part = child.read(chunk);
        if (part.empty()) {
            break;
        }
        if (output.size() + part.size() > cap) {
            throw VoiceError(tooLong);
        }
        output += part;
    }
    if (child.wait() != 0) {
        throw VoiceError(failed);
    }
    return output;
}

} // namespace Recall::internal
