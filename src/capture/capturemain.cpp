/*
 * Connects the capture source to standard output, then parks the main thread. Samples are written
 * on the source's thread, while failures on either thread end in finish, which exits the process.
 * main therefore never returns, and its locals are not destroyed.
 */
#include "capture/capturemain.h"

#include "capture/audiooutput.h"
#include "capture/captureerror.h"
#include "capture/pulsesource.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

namespace CaptureMain {

void finish(const Ending &ending)
{
    static std::atomic<bool> finishing{false};
    // exchange hands false to exactly one caller; later ones loop because pause returns after a
    // handled signal.
    if (finishing.exchange(true)) {
        for (;;) {
            ::pause();
        }
    }
    if (!ending.line.empty()) {
        const std::string line = ending.line + '\n';
        const char *next = line.data();
        std::size_t left = line.size();
        while (left > 0) {
            const ssize_t written = ::write(STDERR_FILENO, next, left);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                break;
            }
            next += written;
            left -= static_cast<std::size_t>(written);
        }
    }
    // Straight out: the sound server's thread may be inside a callback right now.
    ::_exit(ending.status);
}

int main()
{
    // Writing to a closed pipe now fails with an error instead of killing the process, so
    // AudioOutput can end with status 0.
    std::signal(SIGPIPE, SIG_IGN);

    // Declared before the source, which needs the output to outlive it.
    AudioOutput output(STDOUT_FILENO, [](const Ending &ending) { finish(ending); });
    PulseSource source;
    try {
        source.start(output);
    } catch (const CaptureError &error) {
        if (error.reason() == CaptureError::Reason::noOutput) {
            finish({2, noOutputMessage});
        }
        finish({1, std::string("ScreenCaptureKit: ") + error.what()});
    }

    // Capture runs on the sound server's thread; this one only waits to be ended.
    for (;;) {
        const timespec second{1, 0};
        if (::nanosleep(&second, nullptr) != 0 && errno != EINTR) {
            finish({1, std::string("ScreenCaptureKit: ") + std::strerror(errno)});
        }
    }
}

} // namespace CaptureMain
