// Cost of one service round trip, next to the least a program can do for the same reply.
// Four ways are timed, interleaved round by round so that a noisy machine affects them
// alike: Engine::run called directly; the poll path, Engine::run through Background::run
// with its result back on the event loop; a bare posix_spawn + read + wait; and Python's
// subprocess.run + json.loads in a Python process kept running beside this one. The
// service is a fake whose own cost is next to nothing (quickservice.cpp). Then what the
// process keeps after many 8 MB replies on 16 threads at once, next to what it held
// before them, and last the time to read and decode one such reply.
#include "bridge/background.h"
#include "bridge/engine.h"
#include "fakehome.h"
#include "timing.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <array>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <malloc.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

using Timing::Clock;
using Timing::seconds;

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

// One poll as the controller makes it: the run on a pool thread, the reply handed back
// to this thread's event loop.
void pollPath(QObject *context)
{
    QEventLoop loop;
    Background::run(
        context,
        [] {
            return Engine::run({"hotkey", "status"});
        },
        [&loop](Outcome<Json::Value> outcome) {
            outcome.value();
            loop.quit();
        });
    loop.exec();
}

// Python's own way to the same reply. It times one call per line it reads and prints
// the seconds, so its runs can be interleaved with ours.
const char *const script = R"PY(
import subprocess, json, time, sys
program = sys.argv[1]
for line in sys.stdin:
    t = time.perf_counter()
    r = subprocess.run([program, '--json', 'hotkey', 'status'], capture_output=True)
    json.loads(r.stdout)['data']
    print(time.perf_counter() - t, flush=True)
)PY";

class PythonDriver final
{
public:
    explicit PythonDriver(const std::string &program)
    {
        int toPython[2];
        int fromPython[2];
        if (pipe2(toPython, O_CLOEXEC) != 0 || pipe2(fromPython, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toPython[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromPython[1], STDOUT_FILENO);
        std::string a0 = "python3", a1 = "-c", a2 = script, a3 = program;
        char *argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
        const int failed = posix_spawnp(&m_pid, "python3", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(toPython[0]);
        close(fromPython[1]);
        if (failed != 0) {
            close(toPython[1]);
            close(fromPython[0]);
            m_pid = -1;
            return;
        }
        m_in = fdopen(toPython[1], "w");
        m_out = fdopen(fromPython[0], "r");
    }
    ~PythonDriver()
    {
        if (m_in != nullptr) {
            std::fclose(m_in);
        }
        if (m_out != nullptr) {
            std::fclose(m_out);
        }
        if (m_pid > 0) {
            waitpid(m_pid, nullptr, 0);
        }
    }
    PythonDriver(const PythonDriver &) = delete;
    PythonDriver &operator=(const PythonDriver &) = delete;

    // Seconds for one call, as Python measured it; 0 when Python is not there.
    double once()
    {
        double result = 0;
        if (m_in == nullptr || m_out == nullptr || std::fputs("\n", m_in) < 0 || std::fflush(m_in) != 0 ||
            std::fscanf(m_out, "%lf", &result) != 1) {
            return 0;
        }
        return result;
    }

private:
    pid_t m_pid = -1;
    FILE *m_in = nullptr;
    FILE *m_out = nullptr;
};

struct Way
{
    const char *name;
    std::function<double()> once; // seconds for one round trip
    std::vector<double> samples;
};

template <typename F> std::function<double()> timed(F f)
{
    return [f] {
        const auto begin = Clock::now();
        f();
        return seconds(Clock::now() - begin);
    };
}

} // namespace

// This process's resident memory in bytes.
double resident()
{
    long pages = 0;
    long residentPages = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &residentPages) != 2) {
            residentPages = 0;
        }
        std::fclose(statm);
    }
    return static_cast<double>(residentPages) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// `calls` runs of the 8 MB reply shared out among `threads` threads, as concurrent
// transcript reads would be; prints the resident memory afterwards against before.
void memoryAfterLargeReplies(int calls, int threads)
{
    const double idle = resident();
    std::atomic<int> next{0};
    std::vector<std::thread> runners;
    for (int t = 0; t < threads; ++t) {
        runners.emplace_back([&next, calls] {
            while (next.fetch_add(1) < calls) {
                Engine::run({"big"});
            }
        });
    }
    for (std::thread &runner : runners) {
        runner.join();
    }
    const double after = resident();
    std::printf("memory after %d 8 MB replies on %d threads: resident %.1f MB, before them %.1f MB, "
                "after/before %.2f (target 1.5); allocated and in use %.1f MB\n",
                calls, threads, after / 1e6, idle / 1e6, after / idle, static_cast<double>(mallinfo2().uordblks) / 1e6);
}

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 400;
    FakeHome home;
    const std::filesystem::path bin = home.path() / ".local/bin";
    std::filesystem::create_directories(bin);
    std::filesystem::copy_file(TOVASK_QUICK_SERVICE, bin / "tovask");
    const std::string program = (bin / "tovask").string();
    QObject context;
    PythonDriver python(program);

    std::array<Way, 4> ways = {{
        {"bare posix_spawn", timed([&] { bareSpawn(program); }), {}},
        {"Engine::run",
         timed([] {
             Engine::run({"hotkey", "status"});
         }),
         {}},
        {"poll path", timed([&] { pollPath(&context); }), {}},
        {"python subprocess", [&] { return python.once(); }, {}},
    }};
    // Warm caches and the pool's thread first, then take turns, each round starting with
    // another way.
    for (int i = 0; i < 20; ++i) {
        for (Way &way : ways) {
            way.once();
        }
    }
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < ways.size(); ++k) {
            Way &way = ways[(k + static_cast<std::size_t>(round)) % ways.size()];
            way.samples.push_back(way.once());
        }
    }

    const double bareMedian = Timing::median(ways[0].samples);
    const double bareMean = Timing::mean(ways[0].samples);
    std::printf("round trip, %d interleaved rounds (wall time per call)\n", rounds);
    std::printf("  %-18s %9s %9s %12s %12s\n", "", "median", "mean", "median/bare", "mean/bare");
    for (const Way &way : ways) {
        const double med = Timing::median(way.samples);
        if (med <= 0) {
            std::printf("  %-18s unavailable\n", way.name);
            continue;
        }
        const double avg = Timing::mean(way.samples);
        std::printf("  %-18s %6.3f ms %6.3f ms %12.3f %12.3f\n", way.name, med * 1e3, avg * 1e3,
                    med / bareMedian, avg / bareMean);
    }
    memoryAfterLargeReplies(argc > 2 ? std::atoi(argv[2]) : 3000, 16);
    const double big = Timing::perRun(10, [] { Engine::run({"big"}); });
    std::printf("8 MiB reply, read and decode: %.1f ms\n", big * 1e3);
    return 0;
}
