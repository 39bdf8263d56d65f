#pragma once
// Timing shared by the benchmarks: the mean of repeated runs here, and the mean a Python
// script reports for the same work, to compare against.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace Timing {

using Clock = std::chrono::steady_clock;

inline double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Mean seconds per call of `f` over `runs` calls.
template <typename F>
double perRun(int runs, F f)
{
    const auto begin = Clock::now();
    for (int i = 0; i < runs; ++i) {
        f();
    }
    return seconds(Clock::now() - begin) / runs;
}

// The middle of `samples` (the mean of the two middle ones for an even count); 0 when empty.
inline double median(std::vector<double> samples)
{
    if (samples.empty()) {
        return 0;
    }
    std::sort(samples.begin(), samples.end());
    const std::size_t half = samples.size() / 2;
    return samples.size() % 2 == 1 ? samples[half] : (samples[half - 1] + samples[half]) / 2;
}

inline double mean(const std::vector<double> &samples)
{
    double total = 0;
    for (const double sample : samples) {
        total += sample;
    }
    return samples.empty() ? 0 : total / static_cast<double>(samples.size());
}

// Runs `script` with python3 and the given arguments; the script prints `count` figures
// (mean seconds per run of each thing it timed), one a line. Fewer come back when Python
// is missing or prints less.
inline std::vector<double> python(const std::string &script, const std::vector<std::string> &arguments,
                                  std::size_t count)
{
    // The script travels in the environment and each argument single-quoted, so neither
    // is read by the shell.
    std::string command = "python3 -c \"$TOVASK_BENCH_SCRIPT\"";
    for (const std::string &argument : arguments) {
        command += " '";
        for (const char c : argument) {
            command += c == '\'' ? std::string("'\\''") : std::string(1, c);
        }
        command += '\'';
    }
    ::setenv("TOVASK_BENCH_SCRIPT", script.c_str(), 1);
    std::vector<double> figures;
    FILE *out = ::popen(command.c_str(), "r");
    double figure = 0;
    while (out != nullptr && figures.size() < count && std::fscanf(out, "%lf", &figure) == 1) {
        figures.push_back(figure);
    }
    if (out != nullptr) {
        ::pclose(out);
    }
    return figures;
}

} // namespace Timing
