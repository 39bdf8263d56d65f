// Cost of one service round trip through Engine::run, next to a bare posix_spawn +
// read + wait of the same program and to Python's subprocess.run + json.loads, and
// the time to read and decode an 8 MiB reply.
#include "bridge/engine.h"
#include "fakehome.h"
#include "timing.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

using Timing::perRun;

void bareSpawn(const std::string &program)
{
    int pipes[2];
    if (pipe(pipes) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipes[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipes[0]);
    std::string a0 = program, a1 = "--json", a2 = "hotkey", a3 = "status";
    char *argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
    pid_t pid = 0;
    posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipes[1]);
    char buffer[65536];
    while (read(pipes[0], buffer, sizeof buffer) > 0) {
    }
    close(pipes[0]);
    waitpid(pid, nullptr, 0);
}

// Python's own way to the same reply, for comparison.
const char *const script = R"PY(
import subprocess, json, time, sys
program, runs = sys.argv[1], int(sys.argv[2])
t = time.perf_counter()
for _ in range(runs):
    r = subprocess.run([program, '--json', 'hotkey', 'status'], capture_output=True)
    json.loads(r.stdout)['data']
print((time.perf_counter() - t) / runs)
)PY";

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 200;
    FakeHome home;
    home.installService();
    const std::string program = (home.path() / ".local/bin/tovask").string();
    nlohmann::json bigData = {{"text", std::string(8'000'000, 'a')}};
    home.scenario(nlohmann::json::array({
        FakeHome::rule({"hotkey", "status"}, {{"ok", true}, {"data", {{"listening", true}}}}),
        FakeHome::rule({"big"}, {{"ok", true}, {"data", bigData}}),
    }));
    // The fake logs every call; start from an empty log so its size does not skew the runs.
    const auto clearLog = [&] { std::filesystem::remove(home.path() / ".fake-tovask/calls.jsonl"); };

    clearLog();
    const double engine = perRun(runs, [] { Engine::run({"hotkey", "status"}); });
    clearLog();
    const double bare = perRun(runs, [&] { bareSpawn(program); });
    clearLog();
    const double py = Timing::python(script, {program, std::to_string(runs)});
    clearLog();
    const double big = perRun(10, [] { Engine::run({"big"}); });

    std::printf("round trip, %d runs each\n", runs);
    std::printf("  Engine::run            %8.3f ms\n", engine * 1e3);
    std::printf("  bare posix_spawn       %8.3f ms   Engine/bare   = %.3f\n", bare * 1e3, engine / bare);
    if (py > 0) {
        std::printf("  python subprocess.run  %8.3f ms   Engine/python = %.3f\n", py * 1e3, engine / py);
    } else {
        std::printf("  python subprocess.run  unavailable\n");
    }
    std::printf("8 MiB reply, read and decode: %.1f ms\n", big * 1e3);
    return 0;
}
