#include "childprocess.h"

#include "spawnsupport.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

// glibc 2.36 declares these without C linkage guards.
extern "C" {
#include <sys/pidfd.h>
}

namespace {

using SpawnSupport::closeQuietly;
using SpawnSupport::pointers;

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(int error)
{
    throw std::system_error(error, std::generic_category());
}

// Writing to a pipe whose reader has gone must fail with EPIPE, not end the process.
void ignoreBrokenPipes()
{
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

class SpawnSetup final
{
public:
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup &) = delete;
    SpawnSetup &operator=(const SpawnSetup &) = delete;

    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
};

// The null device for the child's standard input and error, opened once for the life of
// the process: duplicating a descriptor in the child costs far less than opening the
// device there on every launch. -1 when it cannot be opened; the child then opens it.
int nullDevice(int flags)
{
    static const int reading = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    static const int writing = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    return flags == O_RDONLY ? reading : writing;
}

void nullOnto(posix_spawn_file_actions_t &actions, int target, int flags)
{
    if (const int fd = nullDevice(flags); fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, fd, target);
    } else {
        posix_spawn_file_actions_addopen(&actions, target, "/dev/null", flags, 0);
    }
}

int milliseconds(Clock::duration duration)
{
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(duration).count();
    return static_cast<int>(std::clamp<long long>(ms, 0, 60'000));
}

} // namespace

ChildProcess::ChildProcess(const Launch &launch, std::chrono::milliseconds deadline)
{
    ignoreBrokenPipes();
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) {
        fail(errno);
    }
    int input[2] = {-1, -1};
    if (launch.input && pipe2(input, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(output[0]);
        ::close(output[1]);
        fail(error);
    }
    // A blocking write into a full pipe would wait for the child past the deadline; without
    // blocking, write() goes back to await() until there is room or the deadline acts.
    // Only this end changes: the child's end is a file description of its own.
    if (launch.input) {
        const int flags = ::fcntl(input[1], F_GETFL);
        if (flags < 0 || ::fcntl(input[1], F_SETFL, flags | O_NONBLOCK) < 0) {
            const int error = errno;
            for (const int fd : {output[0], output[1], input[0], input[1]}) {
                ::close(fd);
            }
            fail(error);
        }
    }

    SpawnSetup setup;
    if (launch.input) {
        posix_spawn_file_actions_adddup2(&setup.actions, input[0], STDIN_FILENO);
    } else {
        nullOnto(setup.actions, STDIN_FILENO, O_RDONLY);
    }
    posix_spawn_file_actions_adddup2(&setup.actions, output[1], STDOUT_FILENO);
    nullOnto(setup.actions, STDERR_FILENO, O_WRONLY);
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
    posix_spawn_file_actions_addchdir_np(&setup.actions, launch.directory.c_str());
    // The child starts with default signal handling and no blocked signals, whatever this process set.
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&setup.attributes, &all);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> argv{launch.executable};
    argv.insert(argv.end(), launch.arguments.begin(), launch.arguments.end());
    static char *const noEnvironment[] = {nullptr};
    char *const *envp = launch.environment ? launch.environment->pointers() : noEnvironment;
    const int error = posix_spawn(&m_pid, launch.executable.c_str(), &setup.actions, &setup.attributes,
                                  pointers(argv).data(), envp);
    ::close(output[1]);
    if (launch.input) {
        ::close(input[0]);
    }
    if (error != 0) {
        ::close(output[0]);
        if (launch.input) {
            ::close(input[1]);
        }
        fail(error);
    }
    m_output = output[0];
    m_input = input[1];
    m_pidfd = pidfd_open(m_pid, 0);
    m_deadline = Clock::now() + deadline;
}

ChildProcess::~ChildProcess()
{
    closeQuietly(m_input);
    closeQuietly(m_output);
    if (m_reaped) {
        closeQuietly(m_pidfd);
        return;
    }
    terminate();
    // Reaped off this thread: give the child the grace to end, then kill it.
    std::thread([pid = m_pid, pidfd = m_pidfd] {
        pollfd exited{pidfd, POLLIN, 0};
        if (pidfd < 0 || ::poll(&exited, 1, milliseconds(grace)) <= 0) {
            if (pidfd >= 0) {
                pidfd_send_signal(pidfd, SIGKILL, nullptr, 0);
            } else {
                ::kill(pid, SIGKILL);
            }
        }
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        if (pidfd >= 0) {
            ::close(pidfd);
        }
    }).detach();
}

void ChildProcess::terminate() noexcept
{
    if (m_reaped || m_terminated) {
        return;
    }
    m_terminated = true;
    if (m_pidfd >= 0) {
        pidfd_send_signal(m_pidfd, SIGTERM, nullptr, 0);
    } else {
        ::kill(m_pid, SIGTERM);
    }
}

void ChildProcess::advanceStage()
{
    const auto now = Clock::now();
    if (m_stage == Stage::beforeDeadline && now >= m_deadline) {
        terminate();
        m_stage = Stage::terminating;
        m_killAt = now + grace;
    }
    if (m_stage == Stage::terminating && now >= m_killAt) {
        if (!m_reaped) {
            if (m_pidfd >= 0) {
                pidfd_send_signal(m_pidfd, SIGKILL, nullptr, 0);
            } else {
                ::kill(m_pid, SIGKILL);
            }
        }
        m_stage = Stage::abandoned;
    }
}

bool ChildProcess::await(int fd, short events)
{
    for (;;) {
        advanceStage();
        if (m_stage == Stage::abandoned) {
            return false;
        }
        const auto until = m_stage == Stage::beforeDeadline ? m_deadline : m_killAt;
        pollfd ready{fd, events, 0};
        const int n = ::poll(&ready, 1, milliseconds(until - Clock::now()));
        if (n > 0) {
            return true;
        }
        if (n < 0 && errno != EINTR) {
            fail(errno);
        }
    }
}

bool ChildProcess::exited() const
{
    if (m_reaped) {
        return true;
    }
    if (m_pidfd >= 0) {
        pollfd ended{m_pidfd, POLLIN, 0};
        return ::poll(&ended, 1, 0) > 0;
    }
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid != 0;
}

bool ChildProcess::awaitOutput()
{
    // Without a process descriptor the child's end is noticed by looking now and then.
    constexpr auto glance = std::chrono::milliseconds(50);
    for (;;) {
        advanceStage();
        if (m_stage == Stage::abandoned) {
            return false;
        }
        const auto until = m_stage == Stage::beforeDeadline ? m_deadline : m_killAt;
        auto wait = until - Clock::now();
        if (m_pidfd < 0) {
            wait = std::min<Clock::duration>(wait, glance);
        }
        pollfd ready[2] = {{m_output, POLLIN, 0}, {m_pidfd, POLLIN, 0}};
        const int n = ::poll(ready, m_pidfd >= 0 ? 2 : 1, milliseconds(wait));
        if (n < 0 && errno != EINTR) {
            fail(errno);
        }
        if (n > 0 && ready[0].revents != 0) {
            return true;
        }
        if (exited()) {
            // Everything the child wrote is in the pipe by now; whatever is not there yet
            // could only come from a grandchild that kept the pipe, and the run is over.
            pollfd left{m_output, POLLIN, 0};
            return ::poll(&left, 1, 0) > 0;
        }
    }
}

std::size_t ChildProcess::read(char *buffer, std::size_t limit)
{
    if (m_output < 0 || limit == 0 || !awaitOutput()) {
        return 0;
    }
    for (;;) {
        const ssize_t n = ::read(m_output, buffer, limit);
        if (n >= 0) {
            return static_cast<std::size_t>(n);
        }
        if (errno != EINTR) {
            fail(errno);
        }
    }
}

bool ChildProcess::write(std::string_view bytes)
{
    if (m_input < 0) {
        fail(EBADF);
    }
    while (!bytes.empty()) {
        if (!await(m_input, POLLOUT)) {
            return false;
        }
        const ssize_t n = ::write(m_input, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            if (errno == EPIPE) {
                return false;
            }
            fail(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void ChildProcess::closeInput()
{
    const int fd = m_input;
    m_input = -1;
    if (fd >= 0 && ::close(fd) != 0) {
        fail(errno);
    }
}

void ChildProcess::dropInput() noexcept
{
    closeQuietly(m_input);
}

int ChildProcess::wait()
{
    if (!m_reaped) {
        // Keeps the deadline while waiting: a child that ignores SIGTERM is killed after the
        // grace, so the wait below ends promptly either way.
        if (m_pidfd >= 0) {
            await(m_pidfd, POLLIN);
        }
        int status = 0;
        pid_t result;
        for (;;) {
            // Without a process descriptor the deadline is kept by checking now and then.
            result = ::waitpid(m_pid, &status, m_pidfd >= 0 ? 0 : WNOHANG);
            if (result == 0) {
                advanceStage();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            } else if (result > 0 || errno != EINTR) {
                break;
            }
        }
        m_reaped = true;
        if (result < 0) {
            fail(errno);
        }
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return m_status;
}
