#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// A program run by a test, with its standard output and standard error on pipes the
// test reads, standard input on the null device. Killed and reaped when dropped.
class Child final
{
public:
    // `environment` is the whole environment; the executable is looked up in PATH when
    // it holds no slash. Throws std::system_error when it cannot start.
    Child(const std::vector<std::string> &argv, const std::vector<std::string> &environment);
    ~Child();
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    // Reads standard output until at least `bytes` have arrived in total, the output
    // ends or `limit` passes; returns everything read so far.
    const std::string &readOutput(std::size_t bytes, std::chrono::milliseconds limit);
    // Closes the test's end of standard output, as a reader going away does.
    void closeOutput();
    // Waits for the exit; the status, or -(signal) when a signal ended it, or nothing
    // when it is still running after `limit`. Standard error is collected meanwhile.
    std::optional<int> wait(std::chrono::milliseconds limit);
    void signal(int number) const;
    const std::string &output() const { return m_output; }
    const std::string &error() const { return m_error; }
    int pid() const { return m_pid; }

private:
    // Moves whatever is ready from the pipes into the strings, waiting at most `wait`.
    void pump(std::chrono::milliseconds wait);

    int m_pid = -1;
    int m_stdout = -1;
    int m_stderr = -1;
    bool m_reaped = false;
    std::string m_output;
    std::string m_error;
};

// The test's own environment without the variables named, plus `extra`.
std::vector<std::string> environmentWith(const std::vector<std::string> &extra,
                                         const std::vector<std::string> &dropPrefixes);
// Whether `program` is found in PATH.
bool installed(const std::string &program);
