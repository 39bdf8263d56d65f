#pragma once

#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <vector>

// A throw-away home folder for one test: HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME and
// XDG_DATA_HOME point into it while it lives, and the fake `tovask` service can be installed in it
// the way a real installation is laid out (~/.local/bin/tovask links into opt/tovask/bin).
class FakeHome final
{
public:
    FakeHome();
    ~FakeHome();
    FakeHome(const FakeHome &) = delete;
    FakeHome &operator=(const FakeHome &) = delete;

    std::filesystem::path path() const;
    // The folder that really holds the service's command (and its `python`).
    std::filesystem::path serviceFolder() const;

    void installService() const;
    // Replaces the scenario: a JSON object with "rules" (see fakeservice.cpp).
    void scenario(const nlohmann::json &rules) const;
    // Replaces the scenario with a desktop's dictation: on and listening, and its last
    // dictation "s1", finished, one final segment "hello from e2e"; every other command
    // succeeds with no data.
    void scriptLastDictation() const;
    // Shorthand: one rule answering `args` with a JSON reply, exit status and delay.
    static nlohmann::json rule(const std::vector<std::string> &args, const nlohmann::json &reply,
                               int exit = 0, double delay = 0);
    // Every call the fake service received, oldest first.
    std::vector<nlohmann::json> calls() const;

    // The fake worker interpreter, as `python` beside the service (see fakeworker.cpp).
    void installWorker() const;
    // Replaces the worker rules: an object from module name ("tovask.dictation_words") to a rule.
    void workers(const nlohmann::json &rules) const;
    // Every run of the fake worker, oldest first.
    std::vector<nlohmann::json> workerCalls() const;

private:
    QTemporaryDir m_dir;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};
