#include "engine.h"

#include "childenvironment.h"
#include "childprocess.h"
#include "outputbuffer.h"
#include "voiceerror.h"

#include <QDir>

#include <algorithm>
#include <array>
#include <malloc.h>
#include <mutex>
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

std::optional<Json::Value> decode(std::string_view bytes)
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

// After a large reply glibc's allocator would keep the memory it was read and decoded
// into, for good: freeing a large block raises the size from which blocks are mapped
// (and unmapped at once when freed) up to that block's size, so every later reply of that
// size lands in the arenas of the pool threads and stays there once freed — a few long
// replies on several threads held hundreds of megabytes of nothing. So the size is fixed
// at one mebibyte, below which the application's own blocks (pixmaps, the panel's
// paintings) stay, and after a reply above it the free memory of every arena, the pieces
// decoding left behind, goes back to the system when the run ends.
constexpr std::size_t largeReply = 1 << 20;

class ReturnMemory final
{
public:
    ReturnMemory()
    {
        static std::once_flag once;
        std::call_once(once, [] { mallopt(M_MMAP_THRESHOLD, static_cast<int>(largeReply)); });
    }
    ~ReturnMemory()
    {
        if (m_large) {
            malloc_trim(0);
        }
    }
    ReturnMemory(const ReturnMemory &) = delete;
    ReturnMemory &operator=(const ReturnMemory &) = delete;
    void after(std::size_t bytes) { m_large = bytes > largeReply; }

private:
    bool m_large = false;
};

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
    static DerivedEnvironment derived(environment);
    launch.environment = derived.current();
    launch.directory = home;

    // Declared first so that it acts last, once the output and the decoded reply are gone.
    ReturnMemory returnMemory;
    ChildProcess child = start(launch, limits.deadline);
    OutputBuffer output(limits.cap);
    while (output.readFrom(child, limits.chunk)) {
    }
    returnMemory.after(output.bytes().size());
    if (output.overCap()) {
        // The child is told to terminate and reaped in the background.
        throw VoiceError(tooLong);
    }
    return reply(child.wait(), output.bytes());
}

Json::Value internal::reply(int status, std::string_view output)
{
    auto parsed = decode(output);
    if (status == 0 && parsed && !parsed->empty() && Json::boolean(*parsed, "ok") == true &&
        Json::object(*parsed, "data") != nullptr) {
        // Moved, not copied: a reply can be megabytes.
        return std::move((*parsed)["data"]);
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
