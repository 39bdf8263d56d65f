// CPU time per second of captured audio: tovask-capture side by side with parec on the
// same monitor of a private PulseAudio server, while a tone plays into its null sink.
// parec runs twice: with its default buffering (about two seconds per wake-up) and with
// the helper's 40 ms fragments, the like-for-like comparison.
//
// Usage: bench_capture [seconds]   (default 10)

#include "child.h"
#include "pulseserver.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

// CPU time of a running process, summed over its threads, in seconds. The scheduler's
// nanosecond count where the kernel keeps it; clock ticks (often 10 ms) otherwise.
double cpuSeconds(int pid)
{
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    double total = 0;
    std::error_code error;
    for (const auto &task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream schedstat(task.path() / "schedstat");
        double nanoseconds = 0;
        if (schedstat >> nanoseconds) {
            total += nanoseconds / 1e9;
            continue;
        }
        std::ifstream stat(task.path() / "stat");
        const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // utime and stime are fields 14 and 15; the command name before them ends at the last ')'.
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        for (int index = 3; index <= 15 && fields >> field; ++index) {
            if (index >= 14) {
                total += std::stod(field) / static_cast<double>(::sysconf(_SC_CLK_TCK));
            }
        }
    }
    return total;
}

struct Contender
{
    std::string name;
    std::unique_ptr<Child> child;
};

} // namespace

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? std::stod(argv[1]) : 10;
    std::unique_ptr<PulseServer> server = PulseServer::start({"module-null-sink sink_name=speakers"});
    if (!server) {
        std::fprintf(stderr, "pulseaudio is not installed\n");
        return 1;
    }

    const std::string tone = (server->folder() / "tone.f32").string();
    {
        std::ofstream out(tone, std::ios::binary);
        const int frames = static_cast<int>(48000 * (seconds + 5));
        for (int i = 0; i < frames; ++i) {
            const float sample = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 440 * i / 48000));
            out.write(reinterpret_cast<const char *>(&sample), sizeof sample);
        }
    }
    Child player({"pacat", "--playback", "--raw", "--format=float32le", "--rate=48000", "--channels=1",
                  "--device=speakers", tone},
                 server->environment());

    const std::vector<std::string> parec{"parec",        "--raw",        "--format=float32le",
                                         "--rate=16000", "--channels=1", "--device=speakers.monitor"};
    std::vector<std::string> parecFragments = parec;
    parecFragments.push_back("--latency-msec=40");
    std::vector<Contender> contenders;
    contenders.push_back({"tovask-capture", std::make_unique<Child>(std::vector<std::string>{TOVASK_CAPTURE},
                                                                    server->environment())});
    contenders.push_back({"parec", std::make_unique<Child>(parec, server->environment())});
    contenders.push_back(
        {"parec --latency-msec=40", std::make_unique<Child>(parecFragments, server->environment())});

    // Time the steady state only: from each one's first samples on.
    for (Contender &contender : contenders) {
        contender.child->readOutput(1, 15s);
    }
    std::vector<double> startCpu;
    std::vector<std::size_t> startBytes;
    for (Contender &contender : contenders) {
        startCpu.push_back(cpuSeconds(contender.child->pid()));
        startBytes.push_back(contender.child->output().size());
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        for (Contender &contender : contenders) {
            contender.child->readOutput(contender.child->output().size() + 1, 5ms);
        }
    }

    std::printf("%-26s %12s %12s %18s\n", "program", "audio [s]", "CPU [ms]", "CPU per audio s");
    for (std::size_t i = 0; i < contenders.size(); ++i) {
        Child &child = *contenders[i].child;
        const double cpu = cpuSeconds(child.pid()) - startCpu[i];
        const double audio =
            static_cast<double>(child.output().size() - startBytes[i]) / (16000.0 * sizeof(float));
        std::printf("%-26s %12.2f %12.1f %15.2f ms\n", contenders[i].name.c_str(), audio, cpu * 1000,
                    audio > 0 ? cpu * 1000 / audio : NAN);
        child.signal(SIGTERM);
        child.wait(5s);
    }
    player.signal(SIGTERM);
    player.wait(5s);
    return 0;
}
