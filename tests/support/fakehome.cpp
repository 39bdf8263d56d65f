/*
 * Builds a temporary home, points the environment and QSettings at it, and exchanges files with
 * the fake programs through its .fake-tovask folder. The install methods copy the fakes in,
 * `scenario` and `workers` write the rules they answer by, and `calls` and `workerCalls` read back
 * the logs they append. The destructor restores the environment the constructor saved.
 */
#include "fakehome.h"

#include <QSettings>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {
const char *const variables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"};
}

FakeHome::FakeHome()
{
    // Checked before anything is changed, because the destructor does not run to restore the
    // environment when the constructor throws.
    if (!m_dir.isValid()) {
        throw std::runtime_error("cannot create a temporary home");
    }
    for (const char *name : variables) {
        // An unset variable is kept as nullopt, distinct from an empty one, so the destructor can
        // unset it again.
        const char *value = std::getenv(name);
        m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    setenv("HOME", path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (path() / ".config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (path() / ".cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (path() / ".local" / "share").c_str(), 1);
    fs::create_directories(path() / ".config");
    fs::create_directories(path() / ".cache");
    // QSettings keeps its folder for the life of the process; point it at this home.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString((path() / ".config").string()));
}

FakeHome::~FakeHome()
{
    for (const auto &[name, value] : m_saved) {
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
}

fs::path FakeHome::path() const
{
    return fs::path(m_dir.path().toStdString());
}

fs::path FakeHome::serviceFolder() const
{
    return path() / "opt" / "tovask" / "bin";
}

void FakeHome::installService() const
{
    fs::create_directories(serviceFolder());
    fs::create_directories(path() / ".local" / "bin");
    fs::create_directories(path() / ".fake-tovask");
    // A copy, not a link: the fake finds its home by going four levels up from its resolved
    // executable, <home>/opt/tovask/bin/tovask.
    fs::copy_file(TOVASK_FAKE_SERVICE, serviceFolder() / "tovask", fs::copy_options::overwrite_existing);
    // Throws when the link already exists, so call this once per home.
    fs::create_symlink(serviceFolder() / "tovask", path() / ".local" / "bin" / "tovask");
}

void FakeHome::scenario(const json &rules) const
{
    fs::create_directories(path() / ".fake-tovask");
    // The call log is kept, so a rule's "uses" also counts earlier calls answered by a rule at the
    // same index.
    std::ofstream(path() / ".fake-tovask" / "scenario.json") << json{{"rules", rules}}.dump();
}

void FakeHome::scriptLastDictation() const
{
    const json segment = {{"text", "hello from e2e"}, {"is_final", true}, {"user_edited", false}, {"revision", 1}};
    const json data = {
        {"session", {{"id", "s1"}, {"state", "ready"}, {"segment_count", 1}, {"metadata", json::object()}}},
        {"segments", json::array({segment})}};
    json transcript = rule({"sessions", "window", "s1"}, {{"ok", true}, {"data", data}});
    transcript["prefix"] = true;
    // The first match wins, so the rule without "args", which matches any call, must come last.
    scenario(json::array(
        {rule({"hotkey", "status"},
              {{"ok", true}, {"data", {{"listening", true}, {"enabled", true}, {"last_session_id", "s1"}}}}),
         transcript, json{{"stdout", R"({"ok":true,"data":{}})"}}}));
}

// The fake drops a leading --json before comparing, so `args` leaves it out.
json FakeHome::rule(const std::vector<std::string> &args, const json &reply, int exit, double delay)
{
    return {{"args", args}, {"stdout", reply.dump()}, {"exit", exit}, {"delay", delay}};
}

// Empty while there is no log; a malformed line throws.
std::vector<json> FakeHome::calls() const
{
    std::vector<json> calls;
    std::ifstream in(path() / ".fake-tovask" / "calls.jsonl");
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            calls.push_back(json::parse(line));
        }
    }
    return calls;
}

void FakeHome::installWorker() const
{
    fs::create_directories(serviceFolder());
    fs::create_directories(path() / ".fake-tovask");
    fs::copy_file(TOVASK_FAKE_WORKER, serviceFolder() / "python", fs::copy_options::overwrite_existing);
}

void FakeHome::workers(const json &rules) const
{
    fs::create_directories(path() / ".fake-tovask");
    std::ofstream(path() / ".fake-tovask" / "workers.json") << rules.dump();
}

// The fake logs a run after its "before" sleep and its reading, so one killed earlier is missing.
std::vector<json> FakeHome::workerCalls() const
{
    std::vector<json> calls;
    std::ifstream in(path() / ".fake-tovask" / "worker-calls.jsonl");
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            calls.push_back(json::parse(line));
        }
    }
    return calls;
}
