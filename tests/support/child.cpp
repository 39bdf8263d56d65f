/*
 * Runs a program as a child process for the tests and collects what it writes to standard output
 * and standard error. Both pipes are drained by pump(), which appends to two growing buffers;
 * readOutput() and wait() call it in a loop until they have what they need or their time is up.
 * Nothing reads in the background, so a child that writes a lot can block on a full pipe while
 * neither of them runs. Once wait() has collected the exit status, the process id is no longer
 * signalled or waited for by the destructor.
 */
#include "child.h"

#include "bridge/spawnsupport.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

extern char **environ;

namespace {

using SpawnSupport::closeQuietly;
using SpawnSupport::pointers;

using Clock = std::chrono::steady_clock;

} // namespace

// The prefixes filter the inherited entries, not `extra`, and an entry in `extra` does not replace
// an inherited one of the same name. To replace TMPDIR, pass "TMPDIR=" as a prefix too; without
// the equals sign, "TMPDIR2=x" would go as well.
std::vector<std::string> environmentWith(const std::vector<std::string> &extra,
                                         const std::vector<std::string> &dropPrefixes)
{
    std::vector<std::string> result;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        bool dropped = false;
        for (const std::string &prefix : dropPrefixes) {
            dropped = dropped || text.starts_with(prefix);
        }
        if (!dropped) {
            result.push_back(text);
        }
    }
    result.insert(result.end(), extra.begin(), extra.end());
    return result;
}

bool installed(const std::string &program)
{
    const char *path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        // The last folder has no colon after it, so the end is capped at the length. For "/a:/b"
        // the ends are 2 and 5, and start then becomes 6, past the size of 5, which ends the loop.
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::filesystem::path candidate =
            std::filesystem::path(folders.substr(start, end - start)) / program;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

Child::Child(const std::vector<std::string> &argv, const std::vector<std::string> &environment)
{
    int out[2];
    int err[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category());
    }
    if (::pipe2(err, O_CLOEXEC) != 0) {
        // Closing the first pipe may change errno, so it is saved before.
        const int error = errno;
        ::close(out[0]);
        ::close(out[1]);
        throw std::system_error(error, std::generic_category());
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // dup2 clears close-on-exec on the copy, so the child keeps its standard streams while the
    // original pipe ends close when the program starts.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    // The child gets the default SIGPIPE disposition whatever the test runner set.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> args = argv;
    std::vector<std::string> env = environment;
    const int result = ::posix_spawnp(&m_pid, args.front().c_str(), &actions, &attributes,
                                      pointers(args).data(), pointers(env).data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(out[1]);
    ::close(err[1]);
    m_stdout = out[0];
    m_stderr = err[0];
    // posix_spawnp returns the error number itself. The destructor does not run when a constructor
    // throws, so the read ends are closed here.
    if (result != 0) {
        closeQuietly(m_stdout);
        closeQuietly(m_stderr);
        throw std::system_error(result, std::generic_category());
    }
}

Child::~Child()
{
    if (!m_reaped) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    closeQuietly(m_stdout);
    closeQuietly(m_stderr);
}

void Child::pump(std::chrono::milliseconds wait)
{
    pollfd fds[2]{{m_stdout, POLLIN, 0}, {m_stderr, POLLIN, 0}};
    if (::poll(fds, 2, static_cast<int>(wait.count())) <= 0) {
        return;
    }
    char chunk[65536];
    const auto take = [&chunk](int &fd, short events, std::string &into) {
        // A hang-up may come without POLLIN, and the read is what then finds the end of the
        // stream. poll() skips negative descriptors, so a closed stream costs nothing.
        if (fd < 0 || (events & (POLLIN | POLLHUP | POLLERR)) == 0) {
            return;
        }
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got > 0) {
            into.append(chunk, static_cast<std::size_t>(got));
        } else if (got == 0) {
            closeQuietly(fd);
        }
    };
    take(m_stdout, fds[0].revents, m_output);
    take(m_stderr, fds[1].revents, m_error);
}

// Returns everything collected so far, which may be more than `bytes`, or less when the stream
// ends or time runs out.
const std::string &Child::readOutput(std::size_t bytes, std::chrono::milliseconds limit)
{
    const auto end = Clock::now() + limit;
    while (m_output.size() < bytes && m_stdout >= 0 && Clock::now() < end) {
        pump(std::chrono::milliseconds(20));
    }
    return m_output;
}

void Child::closeOutput()
{
    closeQuietly(m_stdout);
}

std::optional<int> Child::wait(std::chrono::milliseconds limit)
{
    const auto end = Clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            m_reaped = true;
            // Whatever is still in the pipes belongs to the result.
            while (m_stdout >= 0 || m_stderr >= 0) {
                const std::size_t before = m_output.size() + m_error.size();
                pump(std::chrono::milliseconds(50));
                // A descendant of the child may still hold the pipes open, so a round that brings
                // nothing ends the draining instead of waiting for the end of the stream.
                if (m_output.size() + m_error.size() == before) {
                    break;
                }
            }
            // Exit code 3 gives 3; death by SIGKILL gives -9.
            return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        }
        // Checked after waitpid, so a limit of zero still notices a child that has already ended.
        // On timeout the child keeps running.
        if (Clock::now() >= end) {
            return std::nullopt;
        }
        pump(std::chrono::milliseconds(20));
    }
}

void Child::signal(int number) const
{
    // A reaped process id may already belong to another process.
    if (!m_reaped) {
        ::kill(m_pid, number);
    }
}
