#pragma once

#include "childenvironment.h"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One child process started with posix_spawn: explicit arguments, environment and
// working folder, standard output on a pipe, standard error on the null device and
// standard input on a pipe or the null device. No other descriptor reaches the child.
//
// The deadline is kept by the blocking calls themselves: once it passes, the child is
// asked to terminate (SIGTERM); if it has not ended after a short grace it is killed
// (SIGKILL) and its output is treated as finished, so a call never outlives the deadline
// by more than the grace. Output ends when the child has exited and the pipe holds
// nothing more, so a grandchild that keeps the pipe open never holds a call. A child that
// is still running when the object goes away is terminated and reaped in the background.
class ChildProcess final
{
public:
    struct Launch
    {
        std::string executable;
        std::vector<std::string> arguments; // after argv[0], which is the executable
        std::shared_ptr<const ChildEnvironment> environment; // exactly these entries; none when null
        std::string directory;
        bool input = false; // a pipe on standard input instead of the null device
    };

    static constexpr std::chrono::milliseconds grace{2000};

    // Throws std::system_error with the OS's text when the launch fails.
    ChildProcess(const Launch &launch, std::chrono::milliseconds deadline);
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // Reads at most `limit` bytes of output into `buffer` and returns how many; 0 at the end
    // of output (or once abandoned).
    std::size_t read(char *buffer, std::size_t limit);
    // Writes every byte to standard input. False when the child stopped reading first
    // (closed its input or ended, the run's deadline included): how it ends tells the rest.
    // Throws std::system_error on any other failure.
    bool write(std::string_view bytes);
    // Closes standard input; throws std::system_error when close fails.
    void closeInput();
    // Closes standard input if still open and ignores any error.
    void dropInput() noexcept;
    // Waits for the child to end. Returns its exit status, or -1 when a signal ended it.
    int wait();
    // Asks the child to terminate, if it still runs.
    void terminate() noexcept;
    bool running() const { return !m_reaped; }

private:
    enum class Stage { beforeDeadline, terminating, abandoned };
    // Waits until `fd` is ready for `events` or the deadline stage moves on.
    // Returns false once the output is abandoned.
    bool await(int fd, short events);
    // Waits until there is output to read, or its end: the deadline's, or the child's own
    // exit once the pipe holds nothing more. Returns false at the end.
    bool awaitOutput();
    // Whether the child has ended, without reaping it.
    bool exited() const;
    void advanceStage();

    int m_pid = -1;
    int m_pidfd = -1;
    int m_output = -1;
    int m_input = -1;
    int m_status = -1;
    bool m_reaped = false;
    bool m_terminated = false;
    Stage m_stage = Stage::beforeDeadline;
    std::chrono::steady_clock::time_point m_deadline;
    std::chrono::steady_clock::time_point m_killAt;
};
