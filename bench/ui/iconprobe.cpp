// Preloaded into a tray program to time its start: the first time the program shows its
// tray icon, the time since TOVASK_BENCH_START (CLOCK_MONOTONIC nanoseconds, set by the
// benchmark just before it started the program) goes to the descriptor in
// TOVASK_BENCH_FD, and the program exits at once.
#include <QSystemTrayIcon>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <unistd.h>

void QSystemTrayIcon::setVisible(bool visible)
{
    using Real = void (*)(QSystemTrayIcon *, bool);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "_ZN15QSystemTrayIcon10setVisibleEb"));
    real(this, visible);
    const char *start = std::getenv("TOVASK_BENCH_START");
    const char *fd = std::getenv("TOVASK_BENCH_FD");
    if (!visible || start == nullptr || fd == nullptr) {
        return;
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long elapsed = now.tv_sec * 1'000'000'000LL + now.tv_nsec - std::atoll(start);
    dprintf(std::atoi(fd), "%lld\n", elapsed);
    _exit(0);
}
