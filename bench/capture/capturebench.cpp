// Two measures of tovask-capture against parec on a private sound server:
//
// CPU time per second of captured audio, side by side with parec on the same monitor
// while a tone plays into a null sink. parec runs twice: with its default buffering
// (about two seconds per wake-up) and with the helper's 40 ms fragments, the
// like-for-like comparison.
//
// The switch gap: the time from `pactl set-default-sink` to the first samples of the
// new output reaching the helper's reader, while a tone plays there and the old output
// is silent. Its baseline is a fresh parec at 40 ms fragments started on that output's
// monitor, from its start to its first samples: what ending and restarting would cost.
// Both wait for the server to render the output's next block, which with a player at
// the server's default latency can be a second or two away on PulseAudio's null sink;
// so both are also timed with a player at 40 ms, as a live call or video would play.
//
// Usage: bench_capture [seconds] [pipewire]   (default 10 s, PulseAudio)

#include "child.h"
#include "pulseserver.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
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
using Clock = std::chrono::steady_clock;

constexpr int rounds = 5;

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

std::string writeTone(const std::filesystem::path &file, double seconds)
{
    std::ofstream out(file, std::ios::binary);
    const int frames = static_cast<int>(48000 * seconds);
    for (int i = 0; i < frames; ++i) {
        const float sample = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 440 * i / 48000));
        out.write(reinterpret_cast<const char *>(&sample), sizeof sample);
    }
    return file.string();
}

std::unique_ptr<Child> player(const PulseServer &server, const std::string &tone, const std::string &sink)
{
    return std::make_unique<Child>(std::vector<std::string>{"pacat", "--playback", "--raw", "--format=float32le",
                                                            "--rate=48000", "--channels=1", "--device=" + sink, tone},
                                   server.environment());
}

float sampleAt(const std::string &bytes, std::size_t index)
{
    float sample;
    std::memcpy(&sample, bytes.data() + index * sizeof sample, sizeof sample);
    return sample;
}

// Reads `child` until a sample from `from` on is louder than the silence of a null sink
// (or, with `silent`, until a tenth of a second of silence has arrived); returns when
// that sample was read, or nothing when it never came.
std::optional<Clock::time_point> awaitSound(Child &child, std::size_t from, bool silent)
{
    const auto end = Clock::now() + 15s;
    std::size_t quiet = 0;
    std::size_t next = from;
    while (Clock::now() < end) {
        const std::string &bytes = child.readOutput(child.output().size() + 1, 1ms);
        for (; (next + 1) * sizeof(float) <= bytes.size(); ++next) {
            const bool loud = std::abs(sampleAt(bytes, next)) > 0.05f;
            if (!silent && loud) {
                return Clock::now();
            }
            quiet = loud ? 0 : quiet + 1;
            if (silent && quiet >= 1600) {
                return Clock::now();
            }
        }
    }
    return std::nullopt;
}

double milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

struct Spread
{
    double median = NAN;
    double worst = NAN;
};

Spread spread(std::vector<double> values)
{
    if (values.empty()) {
        return {};
    }
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.back()};
}

struct Contender
{
    std::string name;
    std::unique_ptr<Child> child;
    double cpuPerSecond = NAN;
};

void measureCpu(const PulseServer &server, double seconds, std::vector<Contender> &contenders)
{
    const std::vector<std::string> parec{"parec",        "--raw",        "--format=float32le",
                                         "--rate=16000", "--channels=1", "--device=speakers.monitor"};
    std::vector<std::string> parecFragments = parec;
    parecFragments.push_back("--latency-msec=40");
    contenders.push_back({"tovask-capture",
                          std::make_unique<Child>(std::vector<std::string>{TOVASK_CAPTURE}, server.environment())});
    contenders.push_back({"parec", std::make_unique<Child>(parec, server.environment())});
    contenders.push_back(
        {"parec --latency-msec=40", std::make_unique<Child>(parecFragments, server.environment())});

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
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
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
        contenders[i].cpuPerSecond = audio > 0 ? cpu * 1000 / audio : NAN;
        std::printf("%-26s %12.2f %12.1f %15.2f ms\n", contenders[i].name.c_str(), audio, cpu * 1000,
                    contenders[i].cpuPerSecond);
    }
    std::printf("tovask-capture / parec at 40 ms fragments: %.2f\n\n",
                contenders[0].cpuPerSecond / contenders[2].cpuPerSecond);
}

// Times `rounds` arrivals of a tone at an output the helper is not recording, in turn
// on the two sinks. With `switching`, the helper is sent there with set-default-sink;
// otherwise a fresh parec is started on that output's monitor, the baseline. A new
// player each round, on the sink that is to be heard: the server moves players without
// a sink of their own along with the default.
std::vector<double> measureGaps(const PulseServer &server, Child &helper, std::optional<int> latency,
                                bool switching)
{
    const std::string tone = (server.folder() / "short.f32").string();
    if (!std::filesystem::exists(tone)) {
        writeTone(tone, 5);
    }
    std::vector<double> gaps;
    for (int round = 0; round < rounds; ++round) {
        const std::string recorded = server.tool({"pactl", "get-default-sink"});
        const std::string next = recorded == "speakers\n" ? "headphones" : "speakers";
        std::vector<std::string> play{"pacat",        "--playback",   "--raw",           "--format=float32le",
                                      "--rate=48000", "--channels=1", "--device=" + next};
        if (latency) {
            play.push_back("--latency-msec=" + std::to_string(*latency));
        }
        play.push_back(tone);
        Child player(play, server.environment());
        // A player's first block on an idle null sink comes late; time the steady state.
        const auto settled = Clock::now() + 2500ms;
        while (Clock::now() < settled) {
            helper.readOutput(helper.output().size() + 1, 5ms);
        }
        if (!awaitSound(helper, helper.output().size() / sizeof(float), true)) {
            std::fprintf(stderr, "the recorded sink never fell silent: %s\n", helper.error().c_str());
            return {};
        }
        std::optional<Clock::time_point> heard;
        const Clock::time_point asked = Clock::now();
        if (switching) {
            const std::size_t from = helper.output().size() / sizeof(float);
            server.tool({"pactl", "set-default-sink", next});
            heard = awaitSound(helper, from, false);
        } else {
            Child parec({"parec", "--raw", "--format=float32le", "--rate=16000", "--channels=1",
                         "--device=" + next + ".monitor", "--latency-msec=40"},
                        server.environment());
            heard = awaitSound(parec, 0, false);
        }
        if (!heard) {
            std::fprintf(stderr, "%s was never heard: %s\n", next.c_str(), helper.error().c_str());
            return {};
        }
        gaps.push_back(milliseconds(*heard - asked));
    }
    return gaps;
}

} // namespace

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? std::stod(argv[1]) : 10;
    const bool pipewire = argc > 2 && std::strcmp(argv[2], "pipewire") == 0;
    std::unique_ptr<PulseServer> server =
        PulseServer::start({"module-null-sink sink_name=speakers", "module-null-sink sink_name=headphones"},
                           pipewire ? PulseServer::Kind::pipewire : PulseServer::Kind::pulseaudio);
    if (!server) {
        std::fprintf(stderr, "the sound server is not installed\n");
        return 1;
    }
    server->setDefaultSink("speakers");
    std::printf("server: %s\n\n", pipewire ? "PipeWire" : "PulseAudio");

    const std::string tone = writeTone(server->folder() / "tone.f32", seconds + 5);
    std::unique_ptr<Child> speakers = player(*server, tone, "speakers");
    std::vector<Contender> contenders;
    measureCpu(*server, seconds, contenders);
    for (std::size_t i = 1; i < contenders.size(); ++i) {
        contenders[i].child->signal(SIGTERM);
        contenders[i].child->wait(5s);
    }
    speakers.reset();
    Child &helper = *contenders[0].child;
    std::printf("%-56s %12s %12s\n", "to the new output's first samples", "median [ms]", "worst [ms]");
    for (const std::optional<int> latency : {std::optional<int>(), std::optional<int>(40)}) {
        const std::string playing = latency ? "player at " + std::to_string(*latency) + " ms" : "player at default latency";
        const std::vector<double> gaps = measureGaps(*server, helper, latency, true);
        const std::vector<double> restarts = measureGaps(*server, helper, latency, false);
        if (gaps.empty() || restarts.empty()) {
            return 1;
        }
        const Spread gap = spread(gaps);
        const Spread restart = spread(restarts);
        std::printf("%-56s %12.1f %12.1f\n", ("tovask-capture switching, " + playing).c_str(), gap.median,
                    gap.worst);
        std::printf("%-56s %12.1f %12.1f\n", ("fresh parec --latency-msec=40, " + playing).c_str(),
                    restart.median, restart.worst);
        std::printf("switch gap / fresh parec (median): %.2f\n\n", gap.median / restart.median);
    }

    helper.signal(SIGTERM);
    helper.wait(5s);
    return 0;
}
