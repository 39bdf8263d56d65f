// Stand-in for the outside `tovask` service in tests.
//
// It lives at <home>/opt/tovask/bin/tovask (reached through <home>/.local/bin/tovask)
// and reads <home>/.fake-tovask/scenario.json, where <home> is found from its own
// location so that it works whatever environment it is given. For each call it
// appends one JSON line to <home>/.fake-tovask/calls.jsonl with the arguments, the
// environment, the working directory, what standard input is and the descriptors
// it inherited, and then answers with the first rule that matches its arguments.
//
// A rule: {"args": [...], "prefix": bool, "uses": n, "stdout": text, "pad": total bytes,
//          "stderr": text, "exit": status, "delay": seconds, "ignoreTerm": bool,
//          "grandchild": seconds a forked grandchild keeps standard output open}
#include "fakeprogram.h"

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

std::string stdinKind()
{
    struct stat in{}, null{};
    if (fstat(STDIN_FILENO, &in) != 0) {
        return "closed";
    }
    if (stat("/dev/null", &null) == 0 && S_ISCHR(in.st_mode) && in.st_rdev == null.st_rdev) {
        return "null";
    }
    return S_ISFIFO(in.st_mode) ? "pipe" : "other";
}

json inheritedDescriptors()
{
    json fds = json::array();
    DIR *dir = opendir("/proc/self/fd");
    if (dir == nullptr) {
        return fds;
    }
    const int own = dirfd(dir);
    while (const dirent *entry = readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        const int fd = std::atoi(entry->d_name);
        if (fd > STDERR_FILENO && fd != own) {
            fds.push_back(fd);
        }
    }
    closedir(dir);
    return fds;
}

std::vector<json> previousCalls(const fs::path &log)
{
    std::vector<json> calls;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            calls.push_back(json::parse(line, nullptr, false));
        }
    }
    return calls;
}

bool matches(const json &rule, const std::vector<std::string> &args)
{
    if (!rule.contains("args")) {
        return true;
    }
    const auto wanted = rule["args"].get<std::vector<std::string>>();
    if (rule.value("prefix", false)) {
        return wanted.size() <= args.size() && std::equal(wanted.begin(), wanted.end(), args.begin());
    }
    return wanted == args;
}

} // namespace

int main(int argc, char **argv)
{
    const json inherited = inheritedDescriptors();
    const fs::path state = FakeProgram::home() / ".fake-tovask";
    std::vector<std::string> all(argv + 1, argv + argc);
    std::vector<std::string> args = all;
    if (!args.empty() && args.front() == "--json") {
        args.erase(args.begin());
    }

    const json scenario = FakeProgram::readJson(state / "scenario.json", json::object());

    // The log is locked while the rule is chosen, so that "uses" holds under concurrent calls.
    const fs::path log = state / "calls.jsonl";
    const int logFd = open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    flock(logFd, LOCK_EX);
    const auto calls = previousCalls(log);
    json chosen = nullptr;
    int index = -1;
    const json rules = scenario.value("rules", json::array());
    for (size_t i = 0; i < rules.size() && chosen.is_null(); ++i) {
        if (!matches(rules[i], args)) {
            continue;
        }
        if (rules[i].contains("uses")) {
            const auto used = std::count_if(calls.begin(), calls.end(), [i](const json &c) {
                return c.value("rule", -1) == static_cast<int>(i);
            });
            if (used >= rules[i]["uses"].get<int>()) {
                continue;
            }
        }
        chosen = rules[i];
        index = static_cast<int>(i);
    }

    json call = {{"args", all},  {"env", FakeProgram::environment()},   {"cwd", fs::current_path().string()},
                 {"stdin", stdinKind()}, {"fds", inherited}, {"rule", index}, {"pid", getpid()}};
    FakeProgram::writeAll(logFd, call.dump() + "\n");
    flock(logFd, LOCK_UN);
    close(logFd);

    if (chosen.is_null()) {
        FakeProgram::writeAll(STDOUT_FILENO, R"({"ok":false,"error":{"message":"no scenario rule"}})");
        return 2;
    }
    if (chosen.value("ignoreTerm", false)) {
        signal(SIGTERM, SIG_IGN);
    }
    if (const double hold = chosen.value("grandchild", 0.0); hold > 0) {
        if (fork() == 0) {
            setsid();
            FakeProgram::sleepFor(hold);
            _exit(0);
        }
    }
    FakeProgram::sleepFor(chosen.value("delay", 0.0));
    std::string out = chosen.value("stdout", std::string());
    if (const size_t pad = chosen.value("pad", size_t{0}); pad > out.size()) {
        out.append(pad - out.size(), ' ');
    }
    FakeProgram::writeAll(STDOUT_FILENO, out);
    FakeProgram::writeAll(STDERR_FILENO, chosen.value("stderr", std::string()));
    return chosen.value("exit", 0);
}
