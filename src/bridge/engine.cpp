#include "engine.h"

#include "childprocess.h"
#include "voiceerror.h"

#include <QDir>

#include <algorithm>
#include <array>
#include <string_view>
#include <system_error>

extern char **environ;

namespace Engine {

namespace {

const char *const unreachable =
    QT_TRANSLATE_NOOP("Messages", "Couldn’t reach Tovask. Check the local installation.");
const char *const tooLong = QT_TRANSLATE_NOOP("Messages", "Open the workspace to read this long session.");
// The service's place in the home folder.
const std::string program = "/.local/bin/tovask";

bool named(std::string_view entry, std::string_view name)
{
    return entry.size() > name.size() && entry.substr(0, name.size()) == name && entry[name.size()] == '=';
}

std::optional<Json::Value> decode(const std::string &bytes)
{
    Json::Value document = Json::parse(bytes);
    if (document.is_discarded() || !document.is_object()) {
        return std::nullopt;
    }
    return document;
}

// Starts the service. A start that fails names the program, as a shell reports it
// ("~/.local/bin/tovask: No such file or directory"), so the user knows what is missing.
ChildProcess start(const ChildProcess::Launch &launch, std::chrono::milliseconds deadline)
{
    try {
        return ChildProcess(launch, deadline);
    } catch (const std::system_error &error) {
        throw std::system_error(error.code(), "~" + program);
    }
}

} // namespace

std::vector<std::string> environment()
{
    std::vector<std::string> entries;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        entries.emplace_back(*entry);
    }
    for (const std::string_view name : {"TOVASK_DATA_DIR", "PYTHONHOME", "PYTHONPATH", "TOVASK_SERVER", "PATH",
                                        "TOVASK_PREBUILT_CAPTURE_ONLY"}) {
        std::erase_if(entries, [name](const std::string &entry) { return named(entry, name); });
    }
    entries.emplace_back("PATH=/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin");
    entries.emplace_back("TOVASK_PREBUILT_CAPTURE_ONLY=1");
    return entries;
}

Json::Value run(const std::vector<std::string> &arguments)
{
    return internal::run(arguments, Limits{});
}

std::string executable()
{
    return QDir::homePath().toStdString() + program;
}

Json::Value internal::run(const std::vector<std::string> &arguments, const Limits &limits)
{
    const std::string home = QDir::homePath().toStdString();
    ChildProcess::Launch launch;
    launch.executable = executable();
    launch.arguments = {"--json"};
    launch.arguments.insert(launch.arguments.end(), arguments.begin(), arguments.end());
    launch.environment = environment();
    launch.directory = home;

    ChildProcess child = start(launch, limits.deadline);
    std::string output;
    for (;;) {
        std::string chunk = child.read(limits.chunk);
        if (chunk.empty()) {
            break;
        }
        if (output.size() + chunk.size() > limits.cap) {
            // The child is told to terminate and reaped in the background.
            throw VoiceError(tooLong);
        }
        output += chunk;
    }
    return reply(child.wait(), output);
}

Json::Value internal::reply(int status, const std::string &output)
{
    const auto parsed = decode(output);
    if (status == 0 && parsed && !parsed->empty() && Json::boolean(*parsed, "ok") == true) {
        if (const Json::Value *data = Json::object(*parsed, "data")) {
            return *data;
        }
    }
    if (parsed) {
        if (const Json::Value *error = Json::object(*parsed, "error")) {
            if (const auto message = Json::text(*error, "message")) {
                throw VoiceError(*message);
            }
        }
    }
    throw VoiceError(unreachable);
}

} // namespace Engine
